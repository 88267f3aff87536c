#pragma once
// Prompt objects: a message with keywords and a default keyword, asked for a point, a corner
// or a keyword. The message is shown as given, followed by ": " (a message shows its own
// keywords and default). A keyword typed answers RTKWORD to a point or corner prompt and
// RTNORM to a keyword prompt, with the keyword as the string result; Enter answers the
// default keyword the same way when there is one, else RTNONE.

#include "draxel/ge.h"
#include "draxel/kv_core.h"

class DRAXEL_API KvEdPromptResult {
public:
    KvEdPromptResult() = default;
    KvEdPromptResult(int status, const KvString& text, const KvGePoint3d& value)
        : m_status(status), m_text(text), m_value(value) {}
    int status() const { return m_status; }
    const KvString& stringResult() const { return m_text; }
    // The point, in the current UCS (point and corner prompts).
    const KvGePoint3d& value() const { return m_value; }

private:
    int m_status = RTCAN;
    KvString m_text;
    KvGePoint3d m_value;
};

class DRAXEL_API KvEdPromptOptions {
public:
    explicit KvEdPromptOptions(const KvString& message) : m_message(message) {}
    const KvString& message() const { return m_message; }
    void setMessage(const KvString& message) { m_message = message; }
    // Space-separated keywords, matched as kvedInitGet matches them.
    void setKeywords(const KvString& keywords);
    const KvArray<KvString>& keywords() const { return m_keywords; }
    // One of the keywords; eInvalidInput for another word (the default stays as it was).
    Drxl::ErrorStatus setDefaultKeyword(const KvString& keyword);
    const KvString& defaultKeyword() const { return m_default; }

protected:
    KvString shownMessage() const { return m_message + L": "; }
    KvString keywordList() const;
    // Turns an Enter into the default keyword.
    KvEdPromptResult finish(int status, const KvGePoint3d& value, int keywordStatus) const;

private:
    KvString m_message;
    KvArray<KvString> m_keywords;
    KvString m_default;
};

class DRAXEL_API KvEdPromptPoint : public KvEdPromptOptions {
public:
    explicit KvEdPromptPoint(const KvString& message) : KvEdPromptOptions(message) {}
    void setBasePoint(const KvGePoint3d& basePoint) {
        m_base = basePoint;
        m_useBase = true;
    }
    // The rubber band from the base point is dashed.
    void setUseDashedLine(bool dashed) { m_dashed = dashed; }
    KvEdPromptResult getPoint() const;

private:
    KvGePoint3d m_base;
    bool m_useBase = false;
    bool m_dashed = false;
};

// The opposite corner of a rectangle from a base point (current UCS).
class DRAXEL_API KvEdPromptCorner : public KvEdPromptOptions {
public:
    KvEdPromptCorner(const KvString& message, const KvGePoint3d& basePoint)
        : KvEdPromptOptions(message), m_base(basePoint) {}
    KvEdPromptResult getCorner() const;

private:
    KvGePoint3d m_base;
};

class DRAXEL_API KvEdPromptKeyword : public KvEdPromptOptions {
public:
    explicit KvEdPromptKeyword(const KvString& message) : KvEdPromptOptions(message) {}
    KvEdPromptResult getKeyword() const;
};
