#pragma once
#include <QString>
#include <QtGlobal>

// What the tool's last run on a serial device left the line in, kept between runs.
//
// A port that has just been opened may carry a late answer to a request its previous
// user gave up, so the fast master keeps the line quiet for a time-out before its first
// request. When that previous user was this tool and it ended cleanly (its last request
// answered, no answer outstanding), nothing can come late: the line is then in the state
// it is in between two requests of one run, and the wait would only cost time. This
// record carries that fact from one run to the next: one small file per device in the
// user's runtime folder, replaced atomically.
//
// A run marks the device "open" as soon as it has opened it and writes "clean" or
// "unclean" when it closes it; a run that is killed leaves "open", so the next waits in
// full. A record that is missing, damaged, from another boot, from the future or not
// "clean" means: wait in full. What the record cannot know is another program using the
// device after the tool's run ended.
class CLineQuietRecord
{
public:
    enum State { REC_NONE, REC_OPEN, REC_CLEAN, REC_UNCLEAN };

    // device: the device as opened (a COM link, a by-id name); its canonical path is
    // the key. folder: where the records live (DefaultFolder() when empty).
    explicit CLineQuietRecord(const QString &device, const QString &folder = QString());

    // True when the last run on the device ended cleanly; *lastByteNs (VqClock) gets the
    // last byte it saw on the line either way.
    bool CleanSince(qint64 *lastByteNs) const;
    // The record as it stands, for messages and tests.
    State Read(qint64 *lastByteNs = nullptr, qint64 *pid = nullptr) const;

    // This run has the device open: a run that ends without Closed leaves it so.
    void Opened();
    // This run closes the device: clean when no answer can still come.
    void Closed(bool clean, qint64 lastByteNs);

    // The record's file; empty when the device has no canonical path or the folder may
    // not be used (not the user's own, not private).
    const QString &Path() const { return m_strPath; }

    // $XDG_RUNTIME_DIR/velquist when that is set, else <temp>/velquist-<uid>.
    static QString DefaultFolder();

private:
    void Write(const char *state, qint64 lastByteNs);

    QString m_strPath;
};
