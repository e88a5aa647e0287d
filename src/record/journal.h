#pragma once
// The answers journal: an append-only file of entries, each one
//
//     length (4 bytes, little-endian) | CRC-32 of the payload (4 bytes) | payload
//
// The first entry frames the run (test, version, settings, grade scale); every
// later one holds the fields of the record that changed since the entry
// before it, or a mark (the run was taken up again, it ended, its results
// were recovered). A torn or damaged entry ends the replay: everything before
// it counts, nothing after it is read.

#include "record/run_record.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace kv::journal {

inline constexpr std::uint32_t kMaxEntry = 8U * 1024U * 1024U;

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
    qint64 validBytes = 0;    // where the valid entries end
    bool tornTail = false;    // bytes after the last valid entry were dropped
    Mark lastMark = Mark::None;
    QDateTime lastMarkTime;
    int resumes = 0;
    QString problem;  // why the journal is not usable, when !framed
};

// Reads a whole journal file.
Replay Read(const QByteArray& bytes);

}  // namespace kv::journal
