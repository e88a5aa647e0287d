#pragma once
// Scripted doors for driving the engine headless and deterministically.

#include "content/bundle.h"
#include "engine/ports.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace kv::testing {

struct ShownBox {
    QString text;
    QString title;
    MessageStyle style;
};

// Answers message boxes from a script; an empty script answers "No".
class ScriptedBoxes : public MessageBoxService {
public:
    BoxAnswer show(const QString& text, const QString& title, MessageStyle style) override {
        shown.push_back({text, title, style});
        if (onShow) onShow();
        if (answers.empty()) return BoxAnswer::No;
        const BoxAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<ShownBox> shown;
    std::deque<BoxAnswer> answers;
    std::function<void()> onShow;  // runs while the box is "open"
};

class FixedCalendar : public Calendar {
public:
    QDateTime now() const override { return current; }
    QDateTime current = QDateTime(QDate(2026, 12, 16), QTime(9, 30, 0));
};

// A monotonic clock the test moves by hand.
class ScriptedClock : public MonotonicClock {
public:
    std::int64_t elapsedMs() const override { return now; }
    void advanceSeconds(int seconds) { now += std::int64_t{1000} * seconds; }
    std::int64_t now = 5000;  // any start: the run counts from where it began
};

class ScriptedRandom : public RandomSource {
public:
    void seedFromClock() override { ++seeds; }
    float next() override {
        if (values.empty()) return 0.0F;
        const float v = values.front();
        values.pop_front();
        return v;
    }
    std::deque<float> values;
    int seeds = 0;
};

class CountingClipboard : public Clipboard {
public:
    void clear() override { ++clears; }
    int clears = 0;
};

class FixedFonts : public ScreenFonts {
public:
    QStringList families() const override { return names; }
    QStringList names;
};

class RecordingProcess : public ProcessControl {
public:
    void endProgram() override { ++ends; }
    int ends = 0;
};

// Files in memory, for engine tests that need no disk.
class MemoryFiles : public FileService {
public:
    QString resolve(const QString& p) const override { return p; }
    DriveType driveType() const override { return drive; }
    bool exists(const QString& p) const override { return files.count(p) != 0; }
    std::optional<std::int64_t> length(const QString& p) const override {
        auto it = files.find(p);
        if (it == files.end()) return std::nullopt;
        return it->second.size();
    }
    std::optional<QDateTime> modified(const QString& p) const override {
        auto it = times.find(p);
        if (it == times.end()) return std::nullopt;
        return it->second;
    }
    bool hasAttributes(const QString&) const override { return false; }
    IoStatus clearAttributes(const QString&) override { return IoStatus::success(); }
    IoStatus remove(const QString& p) override {
        files.erase(p);
        ++generation[p];
        return IoStatus::success();
    }
    IoStatus readRecord(const QString& p, int record, QByteArray& out) const override {
        auto it = files.find(p);
        if (it == files.end()) return IoStatus::failure(QStringLiteral("missing"));
        out = it->second.mid((record - 1) * 48, 48);
        return IoStatus::success();
    }
    IoStatus readHead(const QString& p, std::int64_t maxBytes, QByteArray& out) const override {
        auto it = files.find(p);
        if (it == files.end()) return IoStatus::failure(QStringLiteral("missing"));
        out = it->second.left(static_cast<qsizetype>(std::min<std::int64_t>(maxBytes, it->second.size())));
        return IoStatus::success();
    }
    // Held output: the file is there, empty, until close() puts the lines in.
    class Held : public HeldOutput {
    public:
        Held(MemoryFiles& owner, QString path) : owner_(owner), path_(std::move(path)) {}
        void writeLine(const QString& line) override { buffer_ += line.toUtf8() + "\r\n"; }
        IoStatus close() override {
            if (!closed_) owner_.files[path_] += buffer_;
            closed_ = true;
            return IoStatus::success();
        }

    private:
        MemoryFiles& owner_;
        QString path_;
        QByteArray buffer_;
        bool closed_ = false;
    };
    std::unique_ptr<HeldOutput> openHeld(const QString& p, IoStatus& status) override {
        if (failHeld) {
            status = IoStatus::failure(QStringLiteral("Отказан достъп"));
            return nullptr;
        }
        files[p] = QByteArray();
        status = IoStatus::success();
        return std::make_unique<Held>(*this, p);
    }
    bool failHeld = false;
    // The lock as another start on the same workstation would leave it
    // between this start's look at it and its taking it.
    std::function<void()> beforeLockTaken;
    std::unique_ptr<HeldOutput> takeRunLock(const QString& p, std::optional<std::int64_t> seen, IoStatus& status,
                                            bool& busy) override {
        if (beforeLockTaken) beforeLockTaken();
        const bool there = files.count(p) != 0;
        busy = held.count(p) != 0 || (seen ? !there || files[p].size() != *seen : there);
        if (busy) {
            status = IoStatus::success();
            return nullptr;
        }
        return openHeld(p, status);
    }
    IoStatus appendLines(const QString& p, const QStringList& lines) override {
        ++appends;
        if (failAppend) return IoStatus::failure(QStringLiteral("Няма достатъчно място на диска"));
        for (const QString& l : lines) files[p] += l.toUtf8() + "\r\n";
        return IoStatus::success();
    }
    // The end of the run writes the results file whole: one write of lines.
    IoStatus replaceLines(const QString& p, const QStringList& lines) override {
        ++appends;
        if (failAppend || diskBroken) return IoStatus::failure(QStringLiteral("Няма достатъчно място на диска"));
        QByteArray bytes;
        for (const QString& l : lines) bytes += l.toUtf8() + "\r\n";
        files[p] = bytes;
        return IoStatus::success();
    }
    // The journal: every append lands in the file at once, unless the disk
    // is full (failAppendsAfter counts the appends that still succeed).
    // A file removed, renamed or replaced gets a new generation: an open
    // journal of the old one writes to no name any more.
    class Durable : public DurableAppend {
    public:
        Durable(MemoryFiles& owner, QString path)
            : owner_(owner), path_(std::move(path)), generation_(owner.generation[path_]) {}
        IoStatus append(const QByteArray& bytes) override {
            if (owner_.failAppendsAfter == 0 || owner_.diskBroken)
                return IoStatus::failure(QStringLiteral("Грешка при четене или запис на диска"));
            if (owner_.failAppendsAfter > 0) --owner_.failAppendsAfter;
            if (!detached()) owner_.files[path_] += bytes;
            ++owner_.durableAppends;
            return IoStatus::success();
        }
        bool detached() const override {
            return owner_.files.count(path_) == 0 || owner_.generation[path_] != generation_;
        }

    private:
        MemoryFiles& owner_;
        QString path_;
        int generation_;
    };
    std::unique_ptr<DurableAppend> openDurable(const QString& p, bool truncate, std::int64_t,
                                               IoStatus& status) override {
        if (diskBroken) {
            status = IoStatus::failure(QStringLiteral("Грешка при четене или запис на диска"));
            return nullptr;
        }
        if (truncate || files.count(p) == 0) files[p] = QByteArray();
        status = IoStatus::success();
        return std::make_unique<Durable>(*this, p);
    }
    IoStatus rename(const QString& from, const QString& to) override {
        auto it = files.find(from);
        if (it == files.end()) return IoStatus::failure(QStringLiteral("missing"));
        files[to] = it->second;
        files.erase(from);
        ++generation[from];
        ++generation[to];
        return IoStatus::success();
    }
    IoStatus replaceWhole(const QString& p, const QByteArray& bytes) override {
        if (diskBroken) return IoStatus::failure(QStringLiteral("Грешка при четене или запис на диска"));
        files[p] = bytes;
        ++generation[p];
        ++replacements;
        return IoStatus::success();
    }
    // Every write fails while it is set (a disk that gives EIO for a while).
    bool diskBroken = false;
    int replacements = 0;
    mutable std::map<QString, int> generation;
    bool reserve(const QString& p, std::int64_t bytes) override {
        reserved[p] = bytes;
        return true;
    }
    bool heldByAnother(const QString& p) const override { return held.count(p) != 0; }
    bool isLink(const QString& p) const override { return links.count(p) != 0; }
    std::set<QString> links;
    int failAppendsAfter = -1;
    int durableAppends = 0;
    std::map<QString, std::int64_t> reserved;
    std::set<QString> held;

    int appends = 0;
    bool failAppend = false;
    std::map<QString, QByteArray> files;
    std::map<QString, QDateTime> times;
    DriveType drive = DriveType::Fixed;
};

// A complete set of scripted doors.
struct FakePorts {
    MemoryFiles files;
    ScriptedBoxes boxes;
    FixedCalendar calendar;
    ScriptedClock clock;
    ScriptedRandom random;
    CountingClipboard clipboard;
    FixedFonts fonts;
    RecordingProcess process;
};

// A small bundle with N questions of M answers, for engine tests.
inline content::BundleData MakeBundle(int n, int m, const QString& nText = {}, const QString& mText = {}) {
    content::BundleData b;
    b.listAwtori[0] = {QStringLiteral("Предмет. "), QStringLiteral("Тема"), QStringLiteral("Автор"),
                       QStringLiteral("demo"), nText.isEmpty() ? QString::number(n) : nText,
                       mText.isEmpty() ? QString::number(m) : mText};
    b.listAwtori[1] = {QString(), QStringLiteral("       Първи ред."), QStringLiteral("       Втори ред.")};
    b.otgowori[0] = {QStringLiteral("ключове")};
    b.otgowori[1] = {QStringLiteral("тежести")};
    // The lists hold questions 1..40 at most; a larger N reads empty rows past them.
    for (int q = 1; q <= n && q < content::kListCount; ++q) {
        b.textWyp[static_cast<std::size_t>(q)] = {QString(), QStringLiteral("Въпрос %1").arg(q)};
        std::vector<QString> answers = {QString()};
        for (int a = 1; a <= 6; ++a) answers.push_back(QStringLiteral("Отговор %1").arg(a));
        answers.push_back(QStringLiteral("?"));
        b.distrak[static_cast<std::size_t>(q)] = answers;
        b.otgowori[0].push_back(QStringLiteral("1000000"));
        b.otgowori[1].push_back(QStringLiteral("1"));
        b.textOpis[static_cast<std::size_t>(q)] = {QString(), QStringLiteral("Верен отговор: 1")};
    }
    return b;
}

}  // namespace kv::testing
