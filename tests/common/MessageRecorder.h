#pragma once
#include "core/base/VqMessageBox.h"
#include <QList>

// Replaces the message box handler for the life of the object: every box is recorded in
// m_Shown and answered from a script, so a test can check exactly which boxes appeared.
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();

    // Answers for the next boxes (IDOK, IDYES, IDNO); afterwards every box gets IDOK.
    void Answer(int answer) { m_Answers.append(answer); }
    // Called inside the box, e.g. to let a test act while a modal box is "open".
    std::function<void(const VqMessage &)> onShown;

    QList<VqMessage> m_Shown;
    QStringList Texts() const;
    int Count(const QString &text) const;
    void Clear() { m_Shown.clear(); }

private:
    QList<int> m_Answers;
    VqMessageHandler m_Previous;
};
