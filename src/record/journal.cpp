/*
 * Turns the changes of a run's record into checksummed journal entries and replays such entries
 * into a record. On the way out a payload is built by Writer, its first byte telling the kind of
 * entry, and Framed puts the length and checksum in front. On the way back ReadBytes walks the
 * journal through Bytes, EntryAt checks an entry's length and sum, and Reader decodes its payload
 * into the Replay. The frame must come first, and changes must be appended in the order they were
 * made, since a text edit counts from the text the entries before it left.
 */
#include "record/journal.h"

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <cstring>

namespace kv::journal {
namespace {

// Written and compared through QByteArray(kMagic), which stops at the terminating zero, so that
// zero is not part of the stored bytes.
constexpr char kMagic[] = "KVARELON-JOURNAL";
// 2: arguments are journaled as their changes (ArgumentEdit, DraftEdit).
constexpr std::uint8_t kFormat = 2;
// Both formats go through the same ApplyChanges, which is why it still takes the whole-text fields
// Argument and Draft although ChangeEntry writes edits.
constexpr std::uint8_t kOldestFormat = 1;

// These numbers are stored in the journal, and NextEntryAfter also searches for the bytes 2 and 3
// themselves, so a changed value makes existing journals unreadable.
enum Kind : std::uint8_t { FrameKind = 1, ChangeKind = 2, MarkKind = 3 };

// Stored tags: a number once used must keep its meaning. A field carries no length of its own, so
// a new tag needs a matching case in ApplyChanges, or the whole entry is refused.
enum Field : std::uint8_t {
    End = 0,
    Identity = 1,
    Started = 2,
    Order = 3,
    State = 4,
    Given = 5,
    Keys = 6,
    Help = 7,
    Hint = 8,
    Changes = 9,
    Seconds = 10,
    Argument = 11,
    Draft = 12,
    Clocks = 13,
    ArgumentEdit = 14,
    DraftEdit = 15,
};

// A text changed into another: the units kept at its start and at its end,
// and what stands between them now. A keystroke is a few bytes, however long
// the text.
struct Edit {
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    QString middle;
};

// Takes the longest common start first, then the longest common end of what remains. "abcd"
// changed to "abXd" gives head 2, tail 1 and middle "X"; equal texts give head = length and an
// empty middle.
Edit EditBetween(const QString& before, const QString& now) {
    const qsizetype shorter = std::min(before.size(), now.size());
    qsizetype head = 0;
    while (head < shorter && before.at(head) == now.at(head)) ++head;
    // The end may not reach into the units already counted at the start. For "aa" changed to "aaa"
    // the head is 2, so the tail stays 0 and the middle is "a"; without the bound the two would
    // overlap.
    qsizetype tail = 0;
    while (tail < shorter - head && before.at(before.size() - 1 - tail) == now.at(now.size() - 1 - tail)) ++tail;
    return {static_cast<std::uint32_t>(head), static_cast<std::uint32_t>(tail), now.mid(head, now.size() - head - tail)};
}

std::uint32_t Crc(const QByteArray& bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size())));
}

// Values are laid end to end without types or names, so Reader has to take them in the same order
// and with the same widths.
class Writer {
public:
    // Keeps the low 8 bits; a larger value is cut without notice, so counts and indexes written
    // this way must be below 256.
    void u8(std::uint32_t v) { out_.append(static_cast<char>(v & 0xFFU)); }
    // Low byte first, and the wider forms build on this one: 0x1234 becomes 34 12 on any machine.
    void u16(std::uint32_t v) {
        u8(v);
        u8(v >> 8U);
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFFU);
        u16(v >> 16U);
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v & 0xFFFFFFFFU));
        u32(static_cast<std::uint32_t>(v >> 32U));
    }
    // Goes through the unsigned type to keep the bit pattern: -1 is stored as FF FF and comes back
    // as -1.
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void bytes(const QByteArray& b) {
        u32(static_cast<std::uint32_t>(b.size()));
        out_.append(b);
    }
    // The length in front counts UTF-8 bytes, not characters.
    void str(const QString& s) { bytes(s.toUtf8()); }
    // UTF-16 units as they are: an edit may cut between the two halves of a
    // character outside the basic plane.
    void units(const QString& s) {
        // This length counts 16-bit units, so twice as many bytes follow it.
        u32(static_cast<std::uint32_t>(s.size()));
        for (const QChar c : s) u16(c.unicode());
    }
    void edit(const Edit& e) {
        u32(e.head);
        u32(e.tail);
        units(e.middle);
    }
    // INT64_MIN marks an invalid time, which Reader::time turns back into an empty QDateTime.
    // Otherwise only the instant in milliseconds is kept, not the time zone it was given in.
    void time(const QDateTime& t) { i64(t.isValid() ? t.toMSecsSinceEpoch() : INT64_MIN); }
    void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
    // Open to callers so that Framed can append a payload without another length in front, and
    // ChangeEntry can see whether anything was added.
    QByteArray& data() { return out_; }

private:
    QByteArray out_;
};

// Reads what Writer wrote; any read past the end makes it fail for good.
class Reader {
public:
    // Reads the bytes in place: they must outlive the reader.
    explicit Reader(const QByteArray& b) : p_(b.constData()), left_(static_cast<std::size_t>(b.size())) {}
    // A temporary would be gone after the constructor and leave p_ dangling, so such a call does
    // not compile.
    explicit Reader(QByteArray&&) = delete;
    bool ok() const { return ok_; }
    bool atEnd() const { return left_ == 0; }
    std::uint32_t u8() {
        // After a failure each read gives zero or an empty value, so callers may read a row of
        // fields and ask ok() once at the end.
        if (!take(1)) return 0;
        // take has already moved past the byte, hence -1. The unsigned cast keeps 0x80 at 128
        // instead of extending its sign.
        return static_cast<unsigned char>(p_[-1]);
    }
    std::uint32_t u16() {
        // The low half is read in a statement of its own because C++ does not fix the order in
        // which the operands of | are evaluated; u32 and u64 do the same.
        const std::uint32_t lo = u8();
        return lo | (u8() << 8U);
    }
    std::uint32_t u32() {
        const std::uint32_t lo = u16();
        return lo | (u16() << 16U);
    }
    std::uint64_t u64() {
        const std::uint64_t lo = u32();
        return lo | (static_cast<std::uint64_t>(u32()) << 32U);
    }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    QByteArray bytes() {
        const std::uint32_t n = u32();
        // The length comes from the journal, so it is held against the bytes left before anything
        // is allocated for it.
        if (!ok_ || n > left_) {
            ok_ = false;
            return {};
        }
        // Copies the bytes while p_ still points at them; take then moves on. The result does not
        // depend on the payload's lifetime.
        QByteArray b(p_, static_cast<qsizetype>(n));
        take(n);
        return b;
    }
    QString str() { return QString::fromUtf8(bytes()); }
    QString units() {
        const std::uint32_t n = u32();
        // Dividing what is left, rather than doubling n, keeps the check from overflowing: with 7
        // bytes left at most 3 units are accepted.
        if (!ok_ || n > left_ / 2) {
            ok_ = false;
            return {};
        }
        // May start uninitialised because the check above guarantees that the loop fills every
        // unit.
        QString s(static_cast<qsizetype>(n), Qt::Uninitialized);
        for (std::uint32_t i = 0; i < n; ++i) s[static_cast<qsizetype>(i)] = QChar(static_cast<char16_t>(u16()));
        return s;
    }
    // Applies an edit to text; a head and tail longer than the text make the
    // entry unreadable.
    void edit(QString& text) {
        const std::uint32_t head = u32();
        const std::uint32_t tail = u32();
        const QString middle = units();
        // The sum is taken in 64 bits, as in 32 bits 0xFFFFFFFF + 2 would wrap to 1 and pass. On
        // failure the text stays as it was.
        if (!ok_ || static_cast<std::uint64_t>(head) + tail > static_cast<std::uint64_t>(text.size())) {
            ok_ = false;
            return;
        }
        // With text "abcd", head 2, tail 1 and middle "X" this gives "ab" + "X" + "d".
        text = text.left(head) + middle + text.right(tail);
    }
    QDateTime time() {
        const std::int64_t ms = i64();
        return ms == INT64_MIN ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms);
    }
    // An index into the per-question arrays, 0..limit-1.
    std::size_t index(std::size_t limit) {
        const std::uint32_t i = u8();
        // The 0 returned on failure is a valid subscript but not the stored one, so callers check
        // ok() before they write to the element.
        if (i >= limit) ok_ = false;
        return ok_ ? i : 0;
    }

private:
    // Every read comes down to this check. Once ok_ is false it stays so, even if a later, shorter
    // read would fit.
    bool take(std::size_t n) {
        if (!ok_ || n > left_) {
            ok_ = false;
            return false;
        }
        p_ += n;
        left_ -= n;
        return true;
    }
    const char* p_;
    std::size_t left_;
    bool ok_ = true;
};

// The length covers the payload alone, without the 8 bytes in front: a 10-byte payload makes an
// 18-byte entry.
QByteArray Framed(const QByteArray& payload) {
    Writer w;
    w.u32(static_cast<std::uint32_t>(payload.size()));
    w.u32(Crc(payload));
    w.data().append(payload);
    return w.data();
}

// Each differing element gets its own tag, one-byte index and value, so arrays may hold at most
// 256 elements. Both arrays must have the same size.
template <typename Array, typename Put>
void DiffArray(Writer& w, Field field, const Array& before, const Array& now, Put put) {
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (before[i] == now[i]) continue;
        w.u8(field);
        w.u8(static_cast<std::uint32_t>(i));
        put(now[i]);
    }
}

// Changes rec field by field as it reads, so after false it may be half changed; the caller passes
// a copy and keeps it only on true.
bool ApplyChanges(Reader& r, RunRecord& rec) {
    for (;;) {
        const std::uint32_t field = r.u8();
        // A failed read returns 0, which is also End, so this check has to come before the switch.
        if (!r.ok()) return false;
        switch (field) {
            case End:
                // End must be the last byte; anything after it makes the entry invalid, as does a
                // payload that runs out without End.
                return r.atEnd();
            case Identity:
                rec.name = r.str();
                rec.number = r.str();
                rec.klass = r.str();
                break;
            case Started:
                rec.started = r.time();
                break;
            case Order:
                rec.OrderStep = static_cast<std::uint8_t>(r.u8());
                rec.OrderOffset = static_cast<std::uint8_t>(r.u8());
                rec.AnswerPermutation = r.str();
                break;
            case State:
                // The six values have no tags of their own; their order must match the list in
                // ChangeEntry.
                rec.runState.ProgressCount = r.i16();
                rec.runState.HoldStart = r.i16();
                rec.runState.Position = r.i16();
                rec.runState.MaxPosition = r.i16();
                rec.runState.Question = r.i16();
                rec.runState.Percent = r.i16();
                break;
            case Given: {
                const std::size_t i = r.index(rec.GivenAnswers.size());
                const QString s = r.str();
                // The value is read even if the index was out of range, and dropped here; the
                // cases below work the same way.
                if (r.ok()) rec.GivenAnswers[i] = s;
                break;
            }
            case Keys: {
                const std::size_t i = r.index(rec.DisplayKeys.size());
                const QString s = r.str();
                if (r.ok()) rec.DisplayKeys[i] = s;
                break;
            }
            case Help: {
                const std::size_t i = r.index(rec.HelpFlags.size());
                const QString s = r.str();
                if (r.ok()) rec.HelpFlags[i] = s;
                break;
            }
            case Hint: {
                const std::size_t i = r.index(rec.HintUsed.size());
                const auto v = static_cast<std::uint8_t>(r.u8());
                if (r.ok()) rec.HintUsed[i] = v;
                break;
            }
            case Changes: {
                const std::size_t i = r.index(rec.ChangeCounts.size());
                const auto v = static_cast<std::uint8_t>(r.u8());
                if (r.ok()) rec.ChangeCounts[i] = v;
                break;
            }
            case Seconds: {
                const std::size_t i = r.index(rec.QuestionSeconds.size());
                const std::int16_t v = r.i16();
                if (r.ok()) rec.QuestionSeconds[i] = v;
                break;
            }
            case Argument: {
                const std::size_t i = r.index(rec.Arguments.size());
                const QString s = r.str();
                if (r.ok()) rec.Arguments[i] = s;
                break;
            }
            case ArgumentEdit: {
                const std::size_t i = r.index(rec.Arguments.size());
                // Works on the argument as the entries before left it, unlike the Argument case,
                // which replaces it whole.
                if (r.ok()) r.edit(rec.Arguments[i]);
                break;
            }
            case DraftEdit:
                rec.draftOpen = r.u8() != 0;
                r.edit(rec.ArgumentDraft);
                break;
            case Draft:
                rec.draftOpen = r.u8() != 0;
                rec.ArgumentDraft = r.str();
                break;
            case Clocks:
                rec.RunClock = r.i32();
                rec.LimitClock = r.i32();
                break;
            default:
                // The length of an unknown field cannot be told, so nothing after it could be read
                // either.
                return false;
        }
        if (!r.ok()) return false;
    }
}

// Expects the kind byte to be consumed already. It fills f as it goes, so f means something only
// when true is returned.
bool ReadFrame(Reader& r, RunFrame& f, QString& problem) {
    if (r.bytes() != QByteArray(kMagic)) {
        problem = QStringLiteral("not an answers journal");
        return false;
    }
    const std::uint32_t format = r.u8();
    if (format < kOldestFormat || format > kFormat) {
        // ReadBytes recognises this case by the beginning of the text, so the wording here and the
        // prefix there must change together.
        problem = QStringLiteral("a journal format this version does not read");
        return false;
    }
    f.runId = r.u64();
    f.testIdentifier = r.str();
    f.programVersion = r.str();
    f.contentFingerprint = r.bytes();
    f.questionCount = static_cast<std::uint8_t>(r.u8());
    f.answerCount = static_cast<std::uint8_t>(r.u8());
    // No element counts are stored for these three arrays: their sizes in RunFrame are part of the
    // format.
    for (auto& s : f.settings) s = r.i16();
    for (auto& t : f.gradeThresholds) t = static_cast<std::uint8_t>(r.u8());
    for (auto& l : f.gradeLabels) l = r.str();
    f.gradeCount = static_cast<std::uint8_t>(r.u8());
    f.compulsoryCount = static_cast<std::uint8_t>(r.u8());
    f.timeLimit = r.i16();
    f.resultsFilePath = r.str();
    // One check serves all the reads above. Questions must be 1 to 70, answers 2 to 6 and grades
    // at most 15, and no byte may be left over.
    if (!r.ok() || !r.atEnd() || f.questionCount < 1 || f.questionCount > 70 || f.answerCount < 2 ||
        f.answerCount > 6 || f.gradeCount > 15) {
        problem = QStringLiteral("a damaged journal header");
        return false;
    }
    return true;
}

}  // namespace

// The order of the fields is repeated in ReadFrame, so a field added here has to be added at the
// same place there, with a new format number.
QByteArray FrameEntry(const RunFrame& f) {
    Writer w;
    w.u8(FrameKind);
    w.bytes(QByteArray(kMagic));
    w.u8(kFormat);
    w.u64(f.runId);
    w.str(f.testIdentifier);
    w.str(f.programVersion);
    w.bytes(f.contentFingerprint);
    w.u8(f.questionCount);
    w.u8(f.answerCount);
    for (const auto s : f.settings) w.i16(s);
    for (const auto t : f.gradeThresholds) w.u8(t);
    for (const auto& l : f.gradeLabels) w.str(l);
    w.u8(f.gradeCount);
    w.u8(f.compulsoryCount);
    w.i16(f.timeLimit);
    w.str(f.resultsFilePath);
    return Framed(w.data());
}

// The first record must be the one a replay of the journal so far would give, otherwise the edits
// are applied to another text than they were made from.
QByteArray ChangeEntry(const RunRecord& b, const RunRecord& n) {
    Writer w;
    w.u8(ChangeKind);
    // The length with only the kind byte in it; if it is unchanged at the end, no field differed.
    const qsizetype empty = w.data().size();
    // The three are stored as one field, so a change in one of them writes all three.
    if (b.name != n.name || b.number != n.number || b.klass != n.klass) {
        w.u8(Identity);
        w.str(n.name);
        w.str(n.number);
        w.str(n.klass);
    }
    if (b.started != n.started) {
        w.u8(Started);
        w.time(n.started);
    }
    if (b.OrderStep != n.OrderStep || b.OrderOffset != n.OrderOffset || b.AnswerPermutation != n.AnswerPermutation) {
        w.u8(Order);
        w.u8(n.OrderStep);
        w.u8(n.OrderOffset);
        w.str(n.AnswerPermutation);
    }
    if (!(b.runState == n.runState)) {
        const RunState& s = n.runState;
        w.u8(State);
        for (const std::int16_t v : {s.ProgressCount, s.HoldStart, s.Position, s.MaxPosition, s.Question, s.Percent})
            w.i16(v);
    }
    DiffArray(w, Given, b.GivenAnswers, n.GivenAnswers, [&](const auto& v) { w.str(v.str()); });
    DiffArray(w, Keys, b.DisplayKeys, n.DisplayKeys, [&](const auto& v) { w.str(v.str()); });
    DiffArray(w, Help, b.HelpFlags, n.HelpFlags, [&](const auto& v) { w.str(v.str()); });
    DiffArray(w, Hint, b.HintUsed, n.HintUsed, [&](std::uint8_t v) { w.u8(v); });
    DiffArray(w, Changes, b.ChangeCounts, n.ChangeCounts, [&](std::uint8_t v) { w.u8(v); });
    DiffArray(w, Seconds, b.QuestionSeconds, n.QuestionSeconds, [&](std::int16_t v) { w.i16(v); });
    // DiffArray hands its callback only the new value, while an edit needs the old text too, hence
    // a loop of its own.
    for (std::size_t i = 0; i < n.Arguments.size(); ++i) {
        if (b.Arguments[i] == n.Arguments[i]) continue;
        w.u8(ArgumentEdit);
        w.u8(static_cast<std::uint32_t>(i));
        w.edit(EditBetween(b.Arguments[i], n.Arguments[i]));
    }
    if (b.draftOpen != n.draftOpen || b.ArgumentDraft != n.ArgumentDraft) {
        w.u8(DraftEdit);
        w.u8(n.draftOpen ? 1 : 0);
        // If only the flag changed, the edit keeps the whole text as its head and has an empty
        // middle: 14 bytes with tag and flag, whatever the draft's length.
        w.edit(EditBetween(b.ArgumentDraft, n.ArgumentDraft));
    }
    if (b.RunClock != n.RunClock || b.LimitClock != n.LimitClock) {
        w.u8(Clocks);
        w.i32(n.RunClock);
        w.i32(n.LimitClock);
    }
    if (w.data().size() == empty) return {};
    w.u8(End);
    return Framed(w.data());
}

// Needs no End: the payload has a fixed size of 10 bytes, and the reader checks that nothing
// follows the time.
QByteArray MarkEntry(Mark mark, const QDateTime& when) {
    Writer w;
    w.u8(MarkKind);
    w.u8(static_cast<std::uint8_t>(mark));
    w.time(when);
    return Framed(w.data());
}

QByteArray WholeJournal(const RunFrame& frame, int resumes, const RunRecord& record, const QDateTime& when) {
    QByteArray bytes = FrameEntry(frame);
    // The number of resumptions is kept but not their own times: all of these marks carry the same
    // moment.
    for (int k = 0; k < resumes; ++k) bytes += MarkEntry(Mark::Resumed, when);
    // Compared with a default record, which is also what a replay starts from, so whatever differs
    // from the defaults is written. A record equal to the defaults adds no entry.
    bytes += ChangeEntry(RunRecord{}, record);
    return bytes;
}

namespace {

// The journal's bytes as the reader sees them: all in memory, or read from a
// file a window at a time, so that a journal of any length (a long run of an
// earlier version, a tail of garbage a disk left) is read in bounded memory.
class Bytes {
public:
    // The window is the whole journal from offset 0, so requests within the size are answered from
    // it and no reading function is needed.
    explicit Bytes(const QByteArray& all) : size_(all.size()), window_(all) {}
    // Keeps only the address of readAt, which must outlive this object. A base of -1 says that no
    // window is loaded yet.
    Bytes(qint64 size, const std::function<bool(qint64, qint64, QByteArray&)>& readAt)
        : size_(size), readAt_(&readAt), base_(-1) {}

    [[nodiscard]] qint64 size() const { return size_; }
    [[nodiscard]] bool failed() const { return failed_; }

    // n bytes from at (at + n <= size()), or nullptr when they cannot be read.
    const char* at(qint64 at, qint64 n) {
        // The pointer returned lasts until a later call loads another window, so callers must take
        // what they need before asking again.
        if (base_ >= 0 && at >= base_ && at + n <= base_ + window_.size()) return window_.constData() + (at - base_);
        if (readAt_ == nullptr || failed_) return nullptr;
        // Reads ahead up to 4 MB so that small entries do not each cost a read, more if one
        // request needs it, and never past the end: 2 MB before the end, 2 MB are asked for.
        const qint64 wanted = std::min(size_ - at, std::max<qint64>(n, kWindow));
        if (!(*readAt_)(at, wanted, window_) || window_.size() < n) {
            // The window may be partly overwritten by now, so it is given up, and no further read
            // is tried.
            failed_ = true;
            base_ = -1;
            return nullptr;
        }
        base_ = at;
        return window_.constData();
    }

private:
    static constexpr qint64 kWindow = 4LL * 1024 * 1024;
    qint64 size_;
    const std::function<bool(qint64, qint64, QByteArray&)>* readAt_ = nullptr;
    qint64 base_ = 0;
    QByteArray window_;
    bool failed_ = false;
};

// An entry read at a place in the journal; ok false where no whole entry
// with a matching checksum starts there.
struct Entry {
    bool ok = false;
    std::uint32_t length = 0;
    QByteArray payload;
};

// Put together byte by byte, so neither alignment nor the machine's byte order matters: 78 56 34
// 12 gives 0x12345678.
std::uint32_t U32At(const char* at) {
    const auto* p = reinterpret_cast<const unsigned char*>(at);
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8U) |
           (static_cast<std::uint32_t>(p[2]) << 16U) | (static_cast<std::uint32_t>(p[3]) << 24U);
}

Entry EntryAt(Bytes& bytes, qint64 at, std::uint32_t longest) {
    Entry e;
    if (bytes.size() - at < 8) return e;
    const char* head = bytes.at(at, 8);
    if (head == nullptr) return e;
    e.length = U32At(head);
    // Both header values are taken before the payload is asked for, since that call may replace
    // the window head points into.
    const std::uint32_t crc = U32At(head + 4);
    // Length 0 has to be refused: the CRC-32 of nothing is 0, so any eight zero bytes would pass
    // as an entry. The subtraction cannot go negative, as 8 bytes are known to be there.
    if (e.length == 0 || e.length > longest || e.length > static_cast<std::uint64_t>(bytes.size() - at - 8)) return e;
    const char* payload = bytes.at(at + 8, e.length);
    if (payload == nullptr) return e;
    const auto sum = static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(payload), static_cast<uInt>(e.length)));
    if (sum != crc) return e;
    // A copy of its own, because the window may be replaced while the payload is in use.
    e.payload = QByteArray(payload, e.length);
    e.ok = true;
    return e;
}

// After damage the run's later entries are looked for byte by byte. Those
// are the changes of single events, never the whole record, so a candidate
// longer than this is no entry of the run's, and random bytes cost little.
constexpr std::uint32_t kLongestLaterEntry = 256U * 1024U;

// Returns the start of the next whole entry at or after from, or -1 if there is none or the bytes
// cannot be read. Here at is where an entry would start, so its kind would stand at at + 8.
qint64 NextEntryAfter(Bytes& bytes, qint64 from) {
    constexpr qint64 kChunk = 1024 * 1024;
    qint64 at = from;
    while (bytes.size() - at >= 9) {
        // Only where an entry's kind could stand: long runs of zeros or of
        // other bytes are passed over a chunk at a time.
        const qint64 n = std::min(kChunk, bytes.size() - at - 8);
        const char* chunk = bytes.at(at + 8, n);
        if (chunk == nullptr) return -1;
        // Frames are not searched for: one is valid only as the first entry.
        const auto* change = static_cast<const char*>(std::memchr(chunk, ChangeKind, static_cast<std::size_t>(n)));
        const auto* mark = static_cast<const char*>(std::memchr(chunk, MarkKind, static_cast<std::size_t>(n)));
        const char* first = change == nullptr ? mark : (mark == nullptr ? change : std::min(change, mark));
        if (first == nullptr) {
            at += n;
            continue;
        }
        // Moves the candidate start by the same distance as the kind byte found: with at 100 and a
        // hit 5 bytes into the chunk, the kind stands at 113 and the entry would start at 105.
        at += first - chunk;
        // This may load another window, so chunk is not used afterwards but fetched again in the
        // next round.
        if (EntryAt(bytes, at, kLongestLaterEntry).ok) return at;
        ++at;
    }
    return -1;
}

Replay ReadBytes(Bytes& bytes) {
    Replay replay;
    qint64 at = 0;
    while (at < bytes.size()) {
        const Entry entry = EntryAt(bytes, at, kMaxEntry);
        bool good = entry.ok;
        if (good) {
            Reader r(entry.payload);
            const std::uint32_t kind = r.u8();
            // A matching checksum is not enough; the content must also decode in full to count as
            // a valid entry.
            good = false;
            if (replay.entries == 0) {
                good = kind == FrameKind && ReadFrame(r, replay.frame, replay.problem);
                if (!good && kind == FrameKind && replay.problem.startsWith(QStringLiteral("a journal format")))
                    replay.otherFormat = true;
                if (!good) {
                    if (replay.problem.isEmpty()) replay.problem = QStringLiteral("not an answers journal");
                    break;
                }
                replay.framed = true;
            } else if (kind == ChangeKind) {
                // Changes go to a copy, so an entry that fails halfway leaves the record as the
                // last valid one made it.
                RunRecord next = replay.record;
                good = ApplyChanges(r, next);
                if (good) replay.record = next;
            } else if (kind == MarkKind) {
                const auto mark = static_cast<Mark>(r.u8());
                const QDateTime when = r.time();
                // None is not a mark that may stand in a journal; only 1 to 3 are accepted.
                good = r.ok() && r.atEnd() && mark >= Mark::Resumed && mark <= Mark::Recovered;
                if (good) {
                    replay.lastMark = mark;
                    replay.lastMarkTime = when;
                    if (mark == Mark::Resumed) ++replay.resumes;
                }
            }
        }
        if (!good) {
            // A damaged entry in the middle (a flipped bit, a block the disk
            // lost) must not take the entries after it along: the reading
            // goes on at the next whole entry, and says where the damage is.
            // A stop in the middle of a write leaves no whole entry after it:
            // that is a torn tail.
            if (!replay.framed) break;
            // The search starts one byte further on: an entry with a good checksum that does not
            // apply would otherwise be found again at the same place without end.
            const qint64 next = NextEntryAfter(bytes, at + 1);
            if (next < 0) break;
            if (replay.damagedEntries == 0) {
                replay.damageAt = at;
                replay.entriesBeforeDamage = replay.entries;
            }
            ++replay.damagedEntries;
            // Damage at 500 with the next whole entry at 560 adds 60 bytes. If that entry does not
            // apply, it is counted as another damaged place.
            replay.damagedBytes += next - at;
            at = next;
            continue;
        }
        ++replay.entries;
        if (replay.damagedEntries > 0) ++replay.entriesAfterDamage;
        at += 8 + static_cast<qint64>(entry.length);
        replay.validBytes = at;
    }
    replay.readBytes = bytes.size();
    // Also true when no frame was found or a read failed, since validBytes then stops short of the
    // size as well.
    replay.tornTail = replay.validBytes < bytes.size();
    // Set even when the frame was read, so a framed replay can carry a problem too; its record
    // then holds what was read before the failure.
    if (bytes.failed()) replay.problem = QStringLiteral("the journal could not be read to its end");
    if (!replay.framed && replay.problem.isEmpty())
        replay.problem = bytes.size() == 0 ? QStringLiteral("an empty journal") : QStringLiteral("not an answers journal");
    return replay;
}

}  // namespace

Replay Read(const QByteArray& bytes) {
    Bytes all(bytes);
    return ReadBytes(all);
}

Replay Read(qint64 size, const std::function<bool(qint64 at, qint64 n, QByteArray& out)>& readAt) {
    Bytes file(size, readAt);
    return ReadBytes(file);
}

Replay ReadFile(const FileService& files, const QString& path, IoStatus& status) {
    const auto size = files.length(path);
    if (!size) {
        status = IoStatus::failure(
            files.say("Файлът %1 не може да бъде прочетен", "The file %1 cannot be read").arg(files.resolve(path)));
        return {};
    }
    // Decided from the length alone, before any byte is read.
    if (*size > kMaxJournal) {
        status = IoStatus::failure(files.say("Файлът %1 е по-голям от %2 байта", "The file %1 is longer than %2 bytes")
                                       .arg(files.resolve(path))
                                       .arg(kMaxJournal));
        return {};
    }
    // Must come before Read, as the callback below may turn it into a failure.
    status = IoStatus::success();
    Replay replay = Read(*size, [&](qint64 at, qint64 n, QByteArray& out) {
        const IoStatus read = files.readRange(path, at, n, out);
        // Keeps the first failure only. The replay is still returned with what was read until
        // then, so callers have to look at status too.
        if (!read && status) status = read;
        return read.ok;
    });
    return replay;
}

}  // namespace kv::journal
