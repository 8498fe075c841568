/*
 * Installs a recording message handler for the object's lifetime and puts the previous one back on
 * destruction; Texts and Count read what was recorded.
 */
#include "MessageRecorder.h"

MessageRecorder::MessageRecorder()
{
    m_Previous = VqSetMessageHandler([this](const VqMessage &m) {
        m_Shown.append(m);
        if (onShown)
            onShown(m);
        // With no scripted answer left, the box gets 1.
        return m_Answers.isEmpty() ? 1 : m_Answers.takeFirst();
    });
}

MessageRecorder::~MessageRecorder()
{
    VqSetMessageHandler(m_Previous);
}

QStringList MessageRecorder::Texts() const
{
    QStringList out;
    for (const VqMessage &m : m_Shown)
        out.append(m.text);
    return out;
}

int MessageRecorder::Count(const QString &text) const
{
    int n = 0;
    for (const VqMessage &m : m_Shown)
        n += m.text == text;
    return n;
}
