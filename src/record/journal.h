#pragma once
// The answers journal: an append-only file of entries, each one
//
//     length (4 bytes, little-endian) | CRC-32 of the payload (4 bytes) | payload
//
// The first entry frames the run (test, version, settings, grade scale); every
// later one holds the fields of the record that changed since the entry
// before it, or a mark (the run was taken up again, it ended, its results
// were recovered). A torn tail is dropped; a damaged entry in the middle is
// skipped, the reading goes on at the next whole entry, and the replay says
// where the damage was.

#include "engine/ports.h"
#include "record/run_record.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace kv::journal {

// The sizes a run can write and a reader accepts. An entry holds at most the
// whole record (every argument at its longest, kArgumentLimit); a journal
// that grows past kCompactAt is written anew, whole, from the record, so no
// journal a run writes is longer than kCompactAt plus one entry, and every
// reader takes journals up to kMaxJournal.
inline constexpr std::uint32_t kMaxEntry = 8U * 1024U * 1024U;
inline constexpr std::int64_t kCompactAt = 16LL * 1024 * 1024;
// Also journals of earlier versions, which kept every keystroke's whole text.
inline constexpr std::int64_t kMaxJournal = 1024LL * 1024 * 1024;
static_assert(kCompactAt + kMaxEntry + 8 < kMaxJournal);
// UTF-16 in a string, 3 bytes of UTF-8 a unit at most; the arguments of 70
// questions and the one being typed, with room for the rest of the record.
static_assert(72LL * kArgumentLimit * 3 + 64 * 1024 < kMaxEntry);

enum class Mark : std::uint8_t { None = 0, Resumed = 1, Ended = 2, Recovered = 3 };

// One entry, ready to append.
QByteArray FrameEntry(const RunFrame& frame);
QByteArray ChangeEntry(const RunRecord& before, const RunRecord& now);  // empty when nothing changed
QByteArray MarkEntry(Mark mark, const QDateTime& when);

struct Replay {
    bool framed = false;  // the first entry was a valid frame
    RunFrame frame;
    RunRecord record;
    int entries = 0;          // valid entries read, the frame included
    qint64 validBytes = 0;    // where the last valid entry ends
    bool tornTail = false;    // bytes after the last valid entry were dropped
    // Damage in the middle: bytes between valid entries that are no entry
    // (or an entry that does not apply). The reading went on after each.
    int damagedEntries = 0;        // places where the reading skipped
    qint64 damageAt = -1;          // where the first damage starts
    qint64 damagedBytes = 0;       // bytes skipped in the middle
    int entriesBeforeDamage = 0;   // valid entries read before the first damage
    int entriesAfterDamage = 0;    // valid entries read after it
    [[nodiscard]] bool damaged() const { return damagedEntries > 0; }
    qint64 readBytes = 0;  // the journal's whole length
    [[nodiscard]] qint64 tornBytes() const { return readBytes - validBytes; }
    Mark lastMark = Mark::None;
    QDateTime lastMarkTime;
    int resumes = 0;
    QString problem;  // why the journal is not usable, when !framed
    // A frame of another format: a journal of another version of the program.
    bool otherFormat = false;
};

// The whole journal of a run written anew: its frame, the marks it had (the
// times it was taken up again) and the record as it stands.
QByteArray WholeJournal(const RunFrame& frame, int resumes, const RunRecord& record, const QDateTime& when);

// Reads a whole journal file.
Replay Read(const QByteArray& bytes);
// The same, a window at a time: readAt gives the n bytes from at. Memory stays
// bounded whatever the journal's length.
Replay Read(qint64 size, const std::function<bool(qint64 at, qint64 n, QByteArray& out)>& readAt);
// The journal at a drive path, read so. A journal longer than kMaxJournal is
// refused (status says why), never cut short.
Replay ReadFile(const FileService& files, const QString& path, IoStatus& status);

}  // namespace kv::journal
