// Prompt objects: point, corner and keyword prompts with keywords and a default keyword.

#include <gtest/gtest.h>

#include <optional>

#include "draxel/prompt_objects.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/prompts.h"

using draxel_testing::HostSession;

// Prompt objects are set up with a message, keywords and a default, asked once against a queued
// answer, and judged by the status and the text or point in their result. An empty answer is
// Enter, and what it means depends on the prompt: the default keyword if there is one, otherwise
// RTNONE. Point prompts report a keyword as RTKWORD, while keyword prompts report it as RTNORM.
TEST(HostPromptObjects, APointPromptTakesAPointAKeywordOrItsDefaultOnEnter) {
    struct Case {
        KvString answer;
        int status;
        KvString text;
        std::optional<KvGePoint3d> point;
    };
    // Enter, the abbreviation v and the word in capitals all come back as "Viewport", spelled as
    // in setKeywords, so callers can compare with that one spelling.
    const Case cases[] = {
        {L"", RTKWORD, L"Viewport", std::nullopt},
        {L"v", RTKWORD, L"Viewport", std::nullopt},
        {L"VIEWPORT", RTKWORD, L"Viewport", std::nullopt},
        {L"3,4", RTNORM, L"", KvGePoint3d(3, 4, 0)},
        {L"^C", RTCAN, L"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "answer \"" << std::string(c.answer.begin(), c.answer.end()) << "\"");
        // A new host in each round keeps the record of prompts at one entry.
        HostSession host;
        KvEdPromptPoint prompt(L"\nSpecify first corner or [Viewport]");
        prompt.setKeywords(L"Viewport");
        ASSERT_EQ(prompt.setDefaultKeyword(L"Viewport"), Drxl::eOk);
        draxel_testing::queueAnswers({c.answer});
        const KvEdPromptResult r = prompt.getPoint();
        EXPECT_EQ(r.status(), c.status);
        EXPECT_EQ(r.stringResult(), c.text);
        // The value is compared just for the answer that is a point; the other results carry none.
        if (c.point) {
            EXPECT_EQ(r.value(), *c.point);
        }
        const auto asked = draxel_testing::promptsAsked();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, L"point");
        // The prompt object adds ": " to the message itself, so messages are given without it.
        EXPECT_EQ(asked[0].text, L"\nSpecify first corner or [Viewport]: ");
        EXPECT_EQ(asked[0].keywords, L"Viewport");
    }
    HostSession host;
    KvEdPromptPoint plain(L"\nSpecify a point");
    draxel_testing::queueAnswers({L""});
    EXPECT_EQ(plain.getPoint().status(), RTNONE) << "Enter without a default";
    // A default has to be one of the prompt's keywords. This prompt has none, so the call is
    // refused and the default stays empty.
    EXPECT_EQ(plain.setDefaultKeyword(L"Viewport"), Drxl::eInvalidInput);
    EXPECT_TRUE(plain.defaultKeyword().empty());
}

TEST(HostPromptObjects, ACornerPromptStartsFromItsBasePoint) {
    HostSession host;
    KvEdPromptCorner prompt(L"\nSpecify opposite corner", KvGePoint3d(1, 2, 0));
    draxel_testing::queueAnswers({L"5,6", L""});
    KvEdPromptResult r = prompt.getCorner();
    EXPECT_EQ(r.status(), RTNORM);
    EXPECT_EQ(r.value(), KvGePoint3d(5, 6, 0));
    // The same object can be asked again. Its base point is no default: Enter gives RTNONE, not
    // the base point.
    EXPECT_EQ(prompt.getCorner().status(), RTNONE);
    const auto asked = draxel_testing::promptsAsked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].kind, L"corner");
    EXPECT_EQ(asked[0].text, L"\nSpecify opposite corner: ");
    ASSERT_TRUE(asked[0].basePoint);
    // The base point given to the constructor reaches the host's prompt, as it would if passed to
    // kvedGetCorner.
    EXPECT_EQ(*asked[0].basePoint, KvGePoint3d(1, 2, 0));
}

TEST(HostPromptObjects, AKeywordPromptAnswersItsDefaultOnEnterAsAKeyword) {
    struct Case {
        KvString answer;
        int status;
        KvString text;
    };
    // The default and a typed keyword both give RTNORM, so the status can't tell them apart. The
    // abbreviation n and the lower-case yes come back as No and Yes.
    const Case cases[] = {{L"", RTNORM, L"Yes"}, {L"n", RTNORM, L"No"}, {L"yes", RTNORM, L"Yes"}, {L"^C", RTCAN, L""}};
    for (const Case& c : cases) {
        HostSession host;
        KvEdPromptKeyword prompt(L"\nOptimize resolution for map images when reloading? [Yes/No] <Yes>");
        prompt.setKeywords(L"Yes No");
        prompt.setDefaultKeyword(L"Yes");
        draxel_testing::queueAnswers({c.answer});
        const KvEdPromptResult r = prompt.getKeyword();
        EXPECT_EQ(r.status(), c.status);
        EXPECT_EQ(r.stringResult(), c.text);
        // The message already shows <Yes>, and the colon follows it at once: the default is not
        // added a second time.
        EXPECT_NE(draxel_testing::transcript().find(L"[Yes/No] <Yes>: "), KvString::npos);
    }
    HostSession host;
    KvEdPromptKeyword noDefault(L"\nAgain? [Yes/No]");
    noDefault.setKeywords(L"Yes No");
    // Two answers for one call: "maybe" is turned down with a message and the prompt asks again,
    // then Enter without a default ends it with RTNONE.
    draxel_testing::queueAnswers({L"maybe", L""});
    EXPECT_EQ(noDefault.getKeyword().status(), RTNONE) << "asked again after a word that is no keyword";
    EXPECT_NE(draxel_testing::transcript().find(L"Invalid option keyword."), KvString::npos);
}
