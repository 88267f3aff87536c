// Prompt objects, asked through the host's prompts.

#include "draxel/prompt_objects.h"

#include <algorithm>
#include <sstream>

#include "draxel/editor.h"

// Splits the list at whitespace and replaces the old keywords. A default set earlier survives only
// if the new list still holds it.
void KvEdPromptOptions::setKeywords(const KvString& keywords) {
    m_keywords.clear();
    std::wistringstream in(keywords);
    KvString word;
    while (in >> word) m_keywords.push_back(word);
    if (std::find(m_keywords.begin(), m_keywords.end(), m_default) == m_keywords.end()) m_default.clear();
}

// The match is exact, including letter case, so the keywords have to be set before their default.
Drxl::ErrorStatus KvEdPromptOptions::setDefaultKeyword(const KvString& keyword) {
    if (std::find(m_keywords.begin(), m_keywords.end(), keyword) == m_keywords.end()) return Drxl::eInvalidInput;
    m_default = keyword;
    return Drxl::eOk;
}

KvString KvEdPromptOptions::keywordList() const {
    KvString list;
    for (const KvString& k : m_keywords) list += (list.empty() ? L"" : L" ") + k;
    return list;
}

// Turns an empty reply into the default keyword when there is one, reported with keywordStatus as
// if the user had typed it. For RTKWORD the keyword itself is still waiting in the input and is
// fetched here.
KvEdPromptResult KvEdPromptOptions::finish(int status, const KvGePoint3d& value, int keywordStatus) const {
    if (status == RTNONE && !m_default.empty()) return {keywordStatus, m_default, value};
    KvString text;
    if (status == RTKWORD) kvedGetInput(text);
    return {status, text, value};
}

KvEdPromptResult KvEdPromptPoint::getPoint() const {
    // Keywords set by kvedInitGet hold for the next input call only, so this has to precede each
    // prompt.
    kvedInitGet(m_dashed ? KvEdInit::kDashedLine : 0, keywordList().c_str());
    KvGePoint3d p;
    const int status = kvedGetPoint(m_useBase ? &m_base : nullptr, shownMessage().c_str(), p);
    return finish(status, p, RTKWORD);
}

KvEdPromptResult KvEdPromptCorner::getCorner() const {
    kvedInitGet(0, keywordList().c_str());
    KvGePoint3d p;
    const int status = kvedGetCorner(&m_base, shownMessage().c_str(), p);
    return finish(status, p, RTKWORD);
}

KvEdPromptResult KvEdPromptKeyword::getKeyword() const {
    kvedInitGet(0, keywordList().c_str());
    KvString text;
    const int status = kvedGetKword(shownMessage().c_str(), text);
    // The keyword is the value asked for here, so a default comes back as RTNORM, not as RTKWORD
    // like in the point prompts.
    if (status == RTNONE && !defaultKeyword().empty()) return {RTNORM, defaultKeyword(), KvGePoint3d()};
    return {status, status == RTNORM ? text : KvString(), KvGePoint3d()};
}
