#include "report/class_report.h"

#include <QHash>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <numeric>
#include <tuple>
#include <utility>

namespace kv::report {
namespace {

// What makes a question worth a second look (the limits are in the header).
// A question that fewer than a fifth of the class answered right, or more
// than nine in ten, tells little about who knows the subject; one whose right
// answer goes with a poorer rest of the test, or hardly with a better one,
// does not tell the strong from the weak.
// Each note says what is odd and then, after the dash, what to look at first.
const QString kTooHard = QStringLiteral(
    "твърде труден: малцина отговарят вярно — проверете първо ключа, после дали въпросът е ясен и дали "
    "материалът е взет");
const QString kTooEasy = QStringLiteral(
    "твърде лесен: почти всички отговарят вярно — ако не е нарочно лесен, направете грешните отговори "
    "по-правдоподобни");
const QString kWeakDiscrimination = QStringLiteral(
    "слабо разграничава силните от слабите ученици — проверете дали въпросът не е двусмислен; в изравнен "
    "клас това е очаквано");
const QString kNegativeDiscrimination = QStringLiteral(
    "по-слабите ученици отговарят вярно по-често от по-силните — проверете първо ключа, после дали "
    "формулировката не подвежда");
// The key has several answers, yet no student marked more than one: the
// run let each student mark one answer only, so nobody could be right.
const QString kUnscorable = QStringLiteral(
    "никой не може да отговори вярно: ключът има %1 верни отговора, а никой ученик не е отбелязал повече от "
    "един — проверете ключа или разрешете избор на няколко отговора");

// Points are sums of weights that the file writes with a few decimals; adding
// them in another order can leave a difference in the last bits, which would
// make two equal totals look different (and a spread that is really none
// look like one). Totals are kept to nine decimals.
double Snap(double v) {
    if (!std::isfinite(v) || std::abs(v) >= 1e6) return v;
    return std::round(v * 1e9) / 1e9;
}

double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

std::optional<double> FiniteOrNone(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The order a teacher expects of names like BUL07 and BUL012, or of classes
// 9а and 10б: runs of digits by their value, everything else letter by letter
// without regard to case. "07" and "7", or "а" and "А", compare equal.
}  // namespace

QString NaturalKey(const QString& text) {
    QString key;
    key.reserve(text.size() + 4);
    qsizetype i = 0;
    while (i < text.size()) {
        if (!IsAsciiDigit(text.at(i))) {
            key += text.at(i).toCaseFolded();
            ++i;
            continue;
        }
        // A run of digits: "0" (below any letter as every digit is), its
        // length without leading zeros, then its digits: "07" and "7" are one
        // key, and 12 comes after 9.
        qsizetype end = i;
        while (end < text.size() && IsAsciiDigit(text.at(end))) ++end;
        qsizetype significant = i;
        while (significant + 1 < end && text.at(significant) == QLatin1Char('0')) ++significant;
        key += QLatin1Char('0');
        key += QChar(static_cast<char16_t>(std::min<qsizetype>(end - significant, 0xFFFF)));
        key += QStringView(text).mid(significant, end - significant);
        i = end;
    }
    return key;
}

int NaturalCompare(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsAsciiDigit(a.at(i)) && IsAsciiDigit(b.at(j))) {
            qsizetype iEnd = i;
            while (iEnd < a.size() && IsAsciiDigit(a.at(iEnd))) ++iEnd;
            qsizetype jEnd = j;
            while (jEnd < b.size() && IsAsciiDigit(b.at(jEnd))) ++jEnd;
            qsizetype iSig = i;
            while (iSig + 1 < iEnd && a.at(iSig) == QLatin1Char('0')) ++iSig;
            qsizetype jSig = j;
            while (jSig + 1 < jEnd && b.at(jSig) == QLatin1Char('0')) ++jSig;
            const qsizetype iLen = iEnd - iSig;
            const qsizetype jLen = jEnd - jSig;
            if (iLen != jLen) return iLen < jLen ? -1 : 1;
            for (qsizetype k = 0; k < iLen; ++k) {
                const char16_t ca = a.at(iSig + k).unicode();
                const char16_t cb = b.at(jSig + k).unicode();
                if (ca != cb) return ca < cb ? -1 : 1;
            }
            i = iEnd;
            j = jEnd;
            continue;
        }
        const char16_t ca = a.at(i).toCaseFolded().unicode();
        const char16_t cb = b.at(j).toCaseFolded().unicode();
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

namespace {

// File names and test identifiers in that order; names that still compare
// equal fall back to plain character order, so the order is total.
bool NaturalLess(const QString& a, const QString& b) {
    const int c = NaturalCompare(a, b);
    return c != 0 ? c < 0 : a < b;
}

// Sorts `items` by the natural order of `text(item)`, equal texts by their
// plain characters, then in the order they came: the keys are made once for
// each item, not twice for each comparison of a sort of a school's year.
template <typename T, typename Text>
void SortNaturally(std::vector<T>& items, Text text) {
    struct Keyed {
        QString key;
        std::size_t index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) keyed.push_back({NaturalKey(text(items[i])), i});
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (const int c = a.key.compare(b.key)) return c < 0;
        if (const int c = text(items[a.index]).compare(text(items[b.index]))) return c < 0;
        return a.index < b.index;
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const Keyed& k : keyed) sorted.push_back(std::move(items[k.index]));
    items = std::move(sorted);
}

// Class, number and name as one key: blanks at the ends and doubled blanks
// inside (a comma in the name becomes a blank in the file) do not make two
// students, nor does case.
template <typename R>
QString IdentityKey(const R& r) {
    return r.klas.simplified().toCaseFolded() + QChar(u'\n') + r.number.simplified().toCaseFolded() +
           QChar(u'\n') + r.name.simplified().toCaseFolded();
}

using Kept = ReportBuilder::Kept;
using Answer = ReportBuilder::Answer;

bool Marked(const QString& mask, int index) {
    return index < mask.size() && mask.at(index) == QLatin1Char('1');
}
bool HasAnswer(const Answer& a) { return a.given != 0; }
bool IsRight(const Answer& a) { return a.validity == 1; }
bool Marked(const Answer& a, int index) { return index < 8 && (a.given >> index & 1U) != 0; }
constexpr std::uint8_t kHintUsed = 1;
constexpr std::uint8_t kHelpUsed = 2;
constexpr std::uint8_t kExplanationUsed = 4;

// Linear interpolation between the order statistics of sorted values, the
// method of the spreadsheet's QUARTILE.INC: position (n - 1) * p from 0.
double Quantile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const double h = static_cast<double>(sorted.size() - 1) * p;
    const auto lo = static_cast<std::size_t>(std::floor(h));
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

double Mean(const std::vector<double>& v) {
    if (v.empty()) return 0;
    return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// Sample variance (n - 1), from the deviations about the mean; none below two
// values. A set of equal values has exactly 0.
std::optional<double> SampleVariance(const std::vector<double>& v) {
    if (v.size() < 2) return std::nullopt;
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    if (*lo == *hi) return 0.0;
    const double m = Mean(v);
    double ss = 0;
    for (const double x : v) ss += (x - m) * (x - m);
    return FiniteOrNone(ss / static_cast<double>(v.size() - 1));
}

QString QuestionList(const std::vector<int>& numbers, bool english = false) {
    QString out;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0)
            out += i + 1 == numbers.size() ? (english ? QStringLiteral(" and ") : QStringLiteral(" и "))
                                           : QStringLiteral(", ");
        out += QString::number(numbers[i]);
    }
    return out;
}

// A weight as the version compares it: its bits, so that the order is total
// whatever the number (0 and -0 are one weight).
std::uint64_t WeightBits(double w) { return std::bit_cast<std::uint64_t>(w == 0 ? 0.0 : w); }

// The version of a test a file was written by: what decides how its answers
// are scored.
struct Version {
    int questions = 0;
    int answerCount = 0;
    std::vector<QString> keys;
    std::vector<std::uint64_t> weights;

    explicit Version(const results::ResultsRecord& r)
        : questions(static_cast<int>(r.questions.size())), answerCount(r.answerCount) {
        keys.reserve(r.questions.size());
        weights.reserve(r.questions.size());
        for (const auto& q : r.questions) {
            keys.push_back(q.key);
            weights.push_back(WeightBits(q.weight));
        }
    }

    friend bool operator<(const Version& a, const Version& b) {
        return std::tie(a.questions, a.answerCount, a.keys, a.weights) <
               std::tie(b.questions, b.answerCount, b.keys, b.weights);
    }

    // The first questions of the kept version, and no more: a file whose
    // writing stopped after a whole question line (a full disk, a copy cut
    // short), not another version.
    [[nodiscard]] bool cutShortOf(const Version& kept) const {
        return questions < kept.questions && answerCount == kept.answerCount &&
               std::equal(keys.begin(), keys.end(), kept.keys.begin()) &&
               std::equal(weights.begin(), weights.end(), kept.weights.begin());
    }

    // What differs in this version from the one the report keeps, in
    // Bulgarian and in English.
    [[nodiscard]] std::pair<QString, QString> differenceFrom(const Version& kept) const {
        if (questions != kept.questions) {
            return {QStringLiteral("има %1 %2 вместо %3")
                        .arg(questions)
                        .arg(questions == 1 ? QStringLiteral("въпрос") : QStringLiteral("въпроса"))
                        .arg(kept.questions),
                    QStringLiteral("it has %1 %2 instead of %3")
                        .arg(questions)
                        .arg(questions == 1 ? QStringLiteral("question") : QStringLiteral("questions"))
                        .arg(kept.questions)};
        }
        if (answerCount != kept.answerCount) {
            return {QStringLiteral("въпросите имат по %1 %2 вместо %3")
                        .arg(answerCount)
                        .arg(answerCount == 1 ? QStringLiteral("отговор") : QStringLiteral("отговора"))
                        .arg(kept.answerCount),
                    QStringLiteral("its questions have %1 %2 each instead of %3")
                        .arg(answerCount)
                        .arg(answerCount == 1 ? QStringLiteral("answer") : QStringLiteral("answers"))
                        .arg(kept.answerCount)};
        }
        std::vector<int> keyDiffers;
        std::vector<int> weightDiffers;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] != kept.keys[i]) keyDiffers.push_back(static_cast<int>(i) + 1);
            if (weights[i] != kept.weights[i]) weightDiffers.push_back(static_cast<int>(i) + 1);
        }
        QStringList parts;
        QStringList english;
        if (keyDiffers.size() == 1) {
            parts << QStringLiteral("ключът на въпрос %1 е различен").arg(keyDiffers.front());
            english << QStringLiteral("the key of question %1 differs").arg(keyDiffers.front());
        } else if (!keyDiffers.empty()) {
            parts << QStringLiteral("ключовете на въпроси %1 са различни").arg(QuestionList(keyDiffers));
            english << QStringLiteral("the keys of questions %1 differ").arg(QuestionList(keyDiffers, true));
        }
        if (weightDiffers.size() == 1) {
            parts << QStringLiteral("тежестта на въпрос %1 е различна").arg(weightDiffers.front());
            english << QStringLiteral("the weight of question %1 differs").arg(weightDiffers.front());
        } else if (!weightDiffers.empty()) {
            parts << QStringLiteral("тежестите на въпроси %1 са различни").arg(QuestionList(weightDiffers));
            english << QStringLiteral("the weights of questions %1 differ").arg(QuestionList(weightDiffers, true));
        }
        return {parts.join(QStringLiteral("; ")), english.join(QStringLiteral("; "))};
    }
};

// The wrong answers that more students of the upper third chose than chose
// the least chosen right answer, and than students of the lower third
// chose: a wrong answer that draws the weak students more than the strong
// ones does its work, however many strong students a second right answer
// lost to it.
QString DistractorFlag(const std::vector<AnswerChoice>& answers) {
    int leastRight = -1;
    for (const auto& a : answers)
        if (a.inKey && (leastRight < 0 || a.chosenByUpper < leastRight)) leastRight = a.chosenByUpper;
    if (leastRight < 0) return {};
    std::vector<int> attracting;
    for (const auto& a : answers)
        if (!a.inKey && a.chosenByUpper > leastRight && a.chosenByUpper > a.chosenByLower)
            attracting.push_back(a.answer);
    if (attracting.empty()) return {};
    const QString advice = QStringLiteral(" — проверете дали не е и той верен и дали въпросът не подвежда");
    if (attracting.size() == 1) {
        return QStringLiteral("грешният отговор %1 е избран от повече силни ученици, отколкото верен отговор")
                   .arg(attracting.front()) +
               advice;
    }
    return QStringLiteral("грешните отговори %1 са избрани от повече силни ученици, отколкото верен отговор")
               .arg(QuestionList(attracting)) +
           advice;
}

// How many students make the upper third, and as many the lower one: a third
// rounded up. From two students on that is never more than half, so the two
// never share a student; one student makes no thirds. Two are one above and
// one below; three leave the middle one out.
std::size_t ThirdSize(std::size_t n) { return n < 2 ? 0 : (n + 2) / 3; }

// What makes two files one version of one test: the identifier, the number
// of answers, and every question's key and weight.
QByteArray VersionKey(const results::ResultsRecord& r) {
    QByteArray key = r.testIdentifier.trimmed().toUtf8();
    key += '\n';
    key += QByteArray::number(r.answerCount);
    key.reserve(key.size() + static_cast<qsizetype>(r.questions.size()) * 16);
    for (const auto& q : r.questions) {
        key += '\n';
        for (const QChar c : q.key) key += static_cast<char>(c.unicode() & 0x7F);
        // The weight's bits as they are: no need for them to be readable.
        const auto bits = std::bit_cast<std::array<char, sizeof(std::uint64_t)>>(WeightBits(q.weight));
        key.append(bits.data(), static_cast<qsizetype>(bits.size()));
    }
    return key;
}

// A file's record as the report keeps it; `intern` shares a text many
// files have.
template <typename Intern>
Kept MakeKept(const QString& file, const results::ResultsRecord& r, std::size_t version,
              ReportBuilder::AnswerStore& store, Intern intern) {
    Kept k;
    k.file = file;
    k.klas = intern(r.klas);
    k.number = intern(r.number);
    k.name = r.name;
    k.grade = intern(r.grade);
    k.started = r.started;
    k.percent = r.percent;
    k.recovered = r.recovered;
    k.version = version;
    QVarLengthArray<Answer, 80> answers;
    for (const auto& q : r.questions) {
        Answer a;
        for (qsizetype i = 0; i < q.given.size() && i < 8; ++i)
            if (q.given.at(i) == QLatin1Char('1')) a.given = static_cast<std::uint8_t>(a.given | (1U << i));
        a.validity = static_cast<std::int8_t>(std::clamp(q.validity, -1, 1));
        a.used = static_cast<std::uint8_t>((q.hintUsed() ? kHintUsed : 0) | (q.helpTextUsed() ? kHelpUsed : 0) |
                                           (q.explanationUsed() ? kExplanationUsed : 0));
        a.seconds = q.seconds;
        answers.append(a);
    }
    k.answers = store.keep(std::span<const Answer>(answers.constData(), static_cast<std::size_t>(answers.size())));
    return k;
}

TestReport Compute(const QString& testIdentifier, const results::ResultsRecord& model,
                   const std::vector<const Kept*>& files);

}  // namespace

std::span<const ReportBuilder::Answer> ReportBuilder::AnswerStore::keep(std::span<const Answer> answers) {
    if (answers.empty()) return {};
    if (used_ + answers.size() > size_) {
        size_ = std::max(kBlock, answers.size());
        blocks_.push_back(std::make_unique<Answer[]>(size_));
        used_ = 0;
    }
    Answer* at = blocks_.back().get() + used_;
    std::copy(answers.begin(), answers.end(), at);
    used_ += answers.size();
    return {at, answers.size()};
}

QString ReportBuilder::intern(const QString& text) {
    auto it = interned_.constFind(text);
    if (it == interned_.constEnd()) it = interned_.insert(text);
    return *it;
}

void ReportBuilder::add(const QString& fileName, const results::ReadOutcome& outcome) {
    ++filesRead_;
    if (outcome.failure != results::ReadFailure::None || !outcome.record) {
        if (outcome.reason.isEmpty())
            leftOut_.push_back(LeftOut{fileName, QStringLiteral("файлът не е прочетен като файл с резултати"),
                                       QStringLiteral("the file was not read as a results file")});
        else
            leftOut_.push_back(LeftOut{fileName, outcome.reason, outcome.reasonEnglish});
        return;
    }
    const results::ResultsRecord& record = *outcome.record;
    const auto [it, added] = versionIndex_.try_emplace(VersionKey(record), versions_.size());
    if (added) {
        // The version's keys and weights, once; the written arguments are
        // never shown.
        versions_.push_back(record);
        for (auto& q : versions_.back().questions) q.argument.clear();
    }
    entries_.push_back(
        MakeKept(fileName, record, it->second, answers_, [this](const QString& text) { return intern(text); }));
}

void ReportBuilder::leaveOut(const QString& fileName, const QString& reason, const QString& reasonEnglish) {
    ++filesRead_;
    leftOut_.push_back(LeftOut{fileName, reason, reasonEnglish});
}

void ReportBuilder::leaveOutFolder(const QString& folderName, const QString& reason, const QString& reasonEnglish) {
    ++foldersLeftOut_;
    leftOut_.push_back(LeftOut{folderName, reason, reasonEnglish, true});
}

ClassReport ReportBuilder::build(const QString& folder) && {
    ClassReport report;
    report.folder = folder;
    report.filesRead = filesRead_;
    report.foldersLeftOut = foldersLeftOut_;
    report.leftOut = std::move(leftOut_);

    // The files in the natural order of their names, once for all tests;
    // the tests in the natural order of their identifiers.
    std::vector<const Kept*> all;
    all.reserve(entries_.size());
    for (const Kept& e : entries_) all.push_back(&e);
    SortNaturally(all, [](const Kept* e) -> const QString& { return e->file; });
    std::vector<QString> identifierOfVersion;
    identifierOfVersion.reserve(versions_.size());
    for (const auto& v : versions_) identifierOfVersion.push_back(v.testIdentifier.trimmed());
    QHash<QString, std::vector<const Kept*>> grouped;
    for (const Kept* e : all) grouped[identifierOfVersion[e->version]].push_back(e);
    all = {};
    std::vector<QString> identifiers;
    for (auto it = grouped.cbegin(); it != grouped.cend(); ++it) identifiers.push_back(it.key());
    std::sort(identifiers.begin(), identifiers.end(), &NaturalLess);

    for (const QString& identifier : identifiers) {
        std::vector<const Kept*> entries = std::move(grouped[identifier]);
        grouped.remove(identifier);
        // Files in name order: the first file of each version is met first,
        // so on a tie the version met first is the one that stays.
        std::vector<std::size_t> met;  // versions in the order met
        std::map<std::size_t, int> count;
        for (const Kept* e : entries)
            if (count[e->version]++ == 0) met.push_back(e->version);
        std::size_t kept = met.front();
        for (const std::size_t v : met)
            if (count[v] > count[kept]) kept = v;
        const Version keptVersion(versions_[kept]);

        std::vector<const Kept*> files;
        files.reserve(static_cast<std::size_t>(count[kept]));
        for (const Kept* e : entries) {
            if (e->version == kept) {
                files.push_back(e);
                continue;
            }
            const Version other(versions_[e->version]);
            if (other.cutShortOf(keptVersion)) {
                report.leftOut.push_back(LeftOut{
                    e->file,
                    QStringLiteral("непълен файл: свършва след въпрос %1 от %2 на теста %3 (записът или "
                                   "копирането на файла е прекъснато)")
                        .arg(other.questions)
                        .arg(keptVersion.questions)
                        .arg(identifier),
                    QStringLiteral("incomplete file: it ends after question %1 of %2 of the test %3 (its writing or "
                                   "copying was cut short)")
                        .arg(other.questions)
                        .arg(keptVersion.questions)
                        .arg(identifier)});
            } else {
                const auto [bg, en] = other.differenceFrom(keptVersion);
                report.leftOut.push_back(LeftOut{e->file, QStringLiteral("друга версия на теста %1: %2").arg(identifier, bg),
                                                 QStringLiteral("another version of the test %1: %2").arg(identifier, en)});
            }
        }
        report.tests.push_back(Compute(identifier, versions_[kept], files));
    }
    SortNaturally(report.leftOut, [](const LeftOut& l) -> const QString& { return l.file; });
    entries_.clear();
    versions_.clear();
    versionIndex_.clear();
    return report;
}

TestReport ComputeTestReport(const QString& testIdentifier,
                             const std::vector<std::pair<QString, results::ResultsRecord>>& files) {
    if (files.empty()) {
        TestReport report;
        report.testIdentifier = testIdentifier;
        return report;
    }
    ReportBuilder::AnswerStore store;
    std::vector<Kept> kept;
    kept.reserve(files.size());
    for (const auto& [file, record] : files)
        kept.push_back(MakeKept(file, record, 0, store, [](const QString& text) { return text; }));
    std::vector<const Kept*> pointers;
    pointers.reserve(kept.size());
    for (const Kept& k : kept) pointers.push_back(&k);
    SortNaturally(pointers, [](const Kept* k) -> const QString& { return k->file; });
    return Compute(testIdentifier, files.front().second, pointers);
}

namespace {

// The test's figures from its files, all of the version `model` is one of
// (its keys and weights stand for every file's), in the order of their names:
// where students tie, the file name decides, and that order is this one.
TestReport Compute(const QString& testIdentifier, const results::ResultsRecord& model,
                   const std::vector<const Kept*>& files) {
    TestReport report;
    report.testIdentifier = testIdentifier;
    if (files.empty()) return report;

    // The students in the order of the class list; the statistics below use
    // the same order.
    // One key for the three: the natural key of each, joined by a
    // character below every other, so that a class that is the start of
    // another still sorts first.
    std::vector<std::size_t> order(files.size());
    {
        std::vector<QString> keys;
        keys.reserve(files.size());
        for (const Kept* r : files)
            keys.push_back(NaturalKey(r->klas.trimmed()) + QChar(u'\0') + NaturalKey(r->number.trimmed()) +
                           QChar(u'\0') + NaturalKey(r->name.simplified()));
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) {
            if (const int c = keys[a].compare(keys[b])) return c < 0;
            return a < b;  // the files come in the order of their names
        });
    }
    std::vector<const Kept*> recs;
    recs.reserve(files.size());
    for (const std::size_t i : order) recs.push_back(files[i]);
    const std::size_t n = recs.size();

    // The questions, their keys and weights are those of the version.
    const results::ResultsRecord& first = model;
    const std::size_t k = first.questions.size();
    const int m = first.answerCount > 0 ? first.answerCount
                                        : (k > 0 ? static_cast<int>(first.questions.front().key.size()) : 0);
    report.answerCount = m;

    // Who appears in more than one file: students are told apart by a hash
    // of their identity, and where two hashes meet, by the identities
    // themselves, so that a school's year needs no string of each.
    std::vector<bool> repeated(n, false);
    {
        std::vector<std::size_t> hashOf(n);
        QHash<std::size_t, int> byHash;
        for (std::size_t i = 0; i < n; ++i) {
            hashOf[i] = qHash(IdentityKey(*recs[i]), std::size_t{29});
            ++byHash[hashOf[i]];
        }
        QHash<QString, int> identities;  // of those whose hash is not alone
        for (std::size_t i = 0; i < n; ++i)
            if (byHash.value(hashOf[i]) > 1) ++identities[IdentityKey(*recs[i])];
        for (std::size_t i = 0; i < n; ++i)
            repeated[i] = byHash.value(hashOf[i]) > 1 && identities.value(IdentityKey(*recs[i])) > 1;
    }

    std::vector<double> totals(n, 0.0);
    report.students.reserve(n);
    const auto weightOf = [&first](std::size_t qi) {
        return qi < first.questions.size() ? first.questions[qi].weight : 0.0;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const Kept& r = *recs[i];
        StudentRow row;
        row.file = r.file;
        row.klas = r.klas;
        row.number = r.number;
        row.name = r.name;
        row.started = r.started;
        row.percent = r.percent;
        row.grade = r.grade;
        row.recovered = r.recovered;
        row.repeated = repeated[i];
        double points = 0;
        double maxPoints = 0;
        for (std::size_t qi = 0; qi < r.answers.size(); ++qi) {
            const Answer& q = r.answers[qi];
            const double weight = weightOf(qi);
            if (IsRight(q)) {
                points += weight;
                ++row.right;
            }
            maxPoints += std::max(weight, 0.0);
            if (HasAnswer(q)) ++row.answered;
            row.seconds += q.seconds;
        }
        // Weights far beyond any test's can add up past what a number
        // holds; such a total counts as 0 rather than poison every figure.
        totals[i] = std::isfinite(points) ? Snap(points) : 0.0;
        row.points = Finite(totals[i]);
        row.maxPoints = Finite(Snap(maxPoints));
        report.students.push_back(std::move(row));
    }

    // The upper and lower thirds by points; equal points go by file name.
    std::vector<std::size_t> byPoints(n);
    std::iota(byPoints.begin(), byPoints.end(), std::size_t{0});
    std::sort(byPoints.begin(), byPoints.end(), [&](std::size_t a, std::size_t b) {
        if (totals[a] != totals[b]) return totals[a] > totals[b];
        return order[a] < order[b];  // by file name, the order the files came in
    });
    std::size_t third = ThirdSize(n);
    TestStats::Thirds thirds = third > 0 ? TestStats::Thirds::Split : TestStats::Thirds::OneStudent;
    // The thirds must be apart: every student of the upper one has more
    // points than every student of the lower one. Otherwise the file names
    // would choose who is "strong".
    if (third > 0 && !(totals[byPoints[third - 1]] > totals[byPoints[n - third]])) {
        third = 0;
        thirds = TestStats::Thirds::NotApart;
    }
    std::vector<signed char> group(n, 0);  // 1 upper, -1 lower
    for (std::size_t i = 0; i < third; ++i) {
        group[byPoints[i]] = 1;
        group[byPoints[n - 1 - i]] = -1;
    }
    // Points with no spread say nothing of who is strong: the rest of the
    // test is then the points less the question, and any question would
    // seem to go against it.
    const std::optional<double> totalVariance = SampleVariance(totals);
    const bool pointsDiffer = totalVariance && *totalVariance > 0;
    const bool enoughForNotes = n >= static_cast<std::size_t>(kFewestStudentsForNotes);

    double sumItemVariance = 0;
    bool itemVariancesKnown = true;
    double maxPoints = 0;
    report.questions.reserve(k);
    for (std::size_t qi = 0; qi < k; ++qi) {
        const auto& version = first.questions[qi];
        QuestionStats qs;
        qs.number = static_cast<int>(qi) + 1;
        qs.weight = version.weight;
        qs.key = version.key;
        maxPoints += std::max(version.weight, 0.0);
        for (int a = 0; a < m; ++a) {
            AnswerChoice choice;
            choice.answer = a + 1;
            choice.inKey = Marked(version.key, a);
            qs.answers.push_back(choice);
        }

        std::vector<double> x;
        std::vector<double> rest;
        std::vector<double> seconds;
        x.reserve(n);
        rest.reserve(n);
        seconds.reserve(n);
        int hints = 0;
        int helps = 0;
        int explanations = 0;
        int markedSeveral = 0;  // students who marked more than one answer
        for (std::size_t i = 0; i < n; ++i) {
            if (qi >= recs[i]->answers.size()) continue;
            const Answer& q = recs[i]->answers[qi];
            const bool right = IsRight(q);
            x.push_back(right ? 1.0 : 0.0);
            rest.push_back(Snap(totals[i] - (right ? version.weight : 0.0)));
            seconds.push_back(q.seconds);
            if (right) ++qs.right;
            if (!HasAnswer(q)) ++qs.unanswered;
            if ((q.used & kHintUsed) != 0) ++hints;
            if ((q.used & kHelpUsed) != 0) ++helps;
            if ((q.used & kExplanationUsed) != 0) ++explanations;
            if (std::popcount(q.given) > 1) ++markedSeveral;
            for (int a = 0; a < m; ++a) {
                if (!Marked(q, a)) continue;
                auto& choice = qs.answers[static_cast<std::size_t>(a)];
                ++choice.chosen;
                if (group[i] > 0) ++choice.chosenByUpper;
                if (group[i] < 0) ++choice.chosenByLower;
            }
        }
        const std::size_t count = x.size();
        qs.students = static_cast<int>(count);
        if (count > 0) {
            const double c = static_cast<double>(count);
            qs.facility = qs.right / c;
            qs.hintShare = hints / c;
            qs.helpShare = helps / c;
            qs.explanationShare = explanations / c;
            std::sort(seconds.begin(), seconds.end());
            qs.secondsMin = static_cast<int>(seconds.front());
            qs.secondsMax = static_cast<int>(seconds.back());
            qs.secondsQ1 = Quantile(seconds, 0.25);
            qs.secondsMedian = Quantile(seconds, 0.5);
            qs.secondsQ3 = Quantile(seconds, 0.75);
        }

        // Right or wrong is 0 or 1: its variance follows from the count.
        std::optional<double> itemVariance;
        if (count >= 2) {
            const double c = static_cast<double>(count);
            itemVariance = qs.right * (c - qs.right) / (c * (c - 1));
            qs.sd = std::sqrt(*itemVariance);
        }
        if (itemVariance && count == n)
            sumItemVariance += version.weight * version.weight * *itemVariance;
        else
            itemVariancesKnown = false;

        // Answering right against the rest of the test. Right or wrong, not
        // the weighted score, so that a question of weight 0 or below still
        // says whether its right answer goes with a better rest of the test.
        const std::optional<double> restVariance = SampleVariance(rest);
        if (pointsDiffer && itemVariance && *itemVariance > 0 && restVariance && *restVariance > 0) {
            const double meanX = Mean(x);
            const double meanR = Mean(rest);
            double sxr = 0;
            for (std::size_t i = 0; i < count; ++i) sxr += (x[i] - meanX) * (rest[i] - meanR);
            const double c1 = static_cast<double>(count - 1);
            const double r = sxr / c1 / std::sqrt(*itemVariance * *restVariance);
            if (std::isfinite(r)) qs.discrimination = std::clamp(r, -1.0, 1.0);

            // The most the two spreads allow in the covariance's direction:
            // the same values paired in the same order (the lowest score
            // with the lowest rest), or in the opposite order for a
            // covariance below 0. So the ratio runs from -1 to 1.
            std::vector<double> xs = x;
            std::sort(xs.begin(), xs.end());
            std::sort(rest.begin(), rest.end());
            double sMax = 0;
            double sMin = 0;
            for (std::size_t i = 0; i < count; ++i) {
                sMax += (xs[i] - meanX) * (rest[i] - meanR);
                sMin += (xs[i] - meanX) * (rest[count - 1 - i] - meanR);
            }
            const double most = sxr >= 0 ? sMax : -sMin;
            if (most > 0) {
                const double e = sxr / most;
                if (std::isfinite(e)) qs.efficiency = std::clamp(e, -1.0, 1.0);
            }
        }

        // Notes only where the class is large enough to say something of
        // the question, the discrimination's and the thirds' only where
        // they exist.
        if (count > 0 && enoughForNotes) {
            const auto keyAnswers = version.key.count(QLatin1Char('1'));
            if (qs.right == 0 && keyAnswers > 1 && markedSeveral == 0)
                qs.flags << kUnscorable.arg(keyAnswers);
            else if (qs.facility < kTooHardBelow)
                qs.flags << kTooHard;
            if (qs.facility > kTooEasyAbove) qs.flags << kTooEasy;
            if (qs.discrimination && *qs.discrimination < 0)
                qs.flags << kNegativeDiscrimination;
            else if (qs.discrimination && *qs.discrimination < kWeakDiscriminationBelow)
                qs.flags << kWeakDiscrimination;
            if (third > 0) {
                const QString distractor = DistractorFlag(qs.answers);
                if (!distractor.isEmpty()) qs.flags << distractor;
            }
        }
        report.questions.push_back(std::move(qs));
    }

    TestStats& t = report.test;
    t.students = static_cast<int>(n);
    t.questions = static_cast<int>(k);
    t.maxPoints = Finite(Snap(maxPoints));
    t.mean = Finite(Mean(totals));
    std::vector<double> sortedTotals = totals;
    std::sort(sortedTotals.begin(), sortedTotals.end());
    t.median = Finite(Quantile(sortedTotals, 0.5));
    if (totalVariance) t.sd = FiniteOrNone(std::sqrt(*totalVariance));
    if (k >= 2 && totalVariance && *totalVariance > 0 && itemVariancesKnown) {
        const double kd = static_cast<double>(k);
        t.alpha = FiniteOrNone(kd / (kd - 1) * (1 - sumItemVariance / *totalVariance));
    }
    if (t.alpha && t.sd) {
        // A reliability below 0 says the questions do not measure one thing
        // together; it is taken as 0, and the error of a student's points is
        // then as large as the spread of the class.
        const double reliability = std::clamp(*t.alpha, 0.0, 1.0);
        t.sem = FiniteOrNone(*t.sd * std::sqrt(1 - reliability));
    }
    double percents = 0;
    for (const Kept* r : recs) percents += r->percent;
    t.meanPercent = percents / static_cast<double>(n);
    t.thirdSize = static_cast<int>(third);
    t.thirds = thirds;

    // The grades met, from the one with the lowest mean percent up.
    QHash<QString, std::pair<double, int>> grades;
    std::vector<QString> gradeOrder;
    for (const Kept* r : recs) {
        if (r->grade.trimmed().isEmpty()) continue;
        auto it = grades.find(r->grade);
        if (it == grades.end()) {
            gradeOrder.push_back(r->grade);
            it = grades.insert(r->grade, {0.0, 0});
        }
        it->first += r->percent;
        ++it->second;
    }
    std::sort(gradeOrder.begin(), gradeOrder.end(), [&grades](const QString& a, const QString& b) {
        const auto [sa, na] = grades.value(a);
        const auto [sb, nb] = grades.value(b);
        const double ma = sa / na;
        const double mb = sb / nb;
        if (ma != mb) return ma < mb;
        return a < b;
    });
    report.grades = std::move(gradeOrder);

    // One word on the whole test for each cause, the first that holds:
    // too few students to say anything of a question; no spread of points;
    // thirds that cannot be told apart; a negative alpha (the key first);
    // an even class. A negative alpha is explained by the key before the
    // class, so the two are never said together.
    if (n >= 2 && !enoughForNotes) {
        report.notes << QStringLiteral(
                            "Бележки за въпросите няма: в теста има %1 ученици, а са нужни поне %2. При по-малко "
                            "ученици един ученик мени лекотата на въпрос с повече от една десета и може да обърне "
                            "знака на дискриминацията, а в третина на класа има най-много трима: бележките биха "
                            "говорили за отделни ученици, а не за въпросите. Показателите в таблиците са точни, "
                            "но ги четете като сведения за тези ученици.")
                            .arg(n)
                            .arg(kFewestStudentsForNotes);
    } else if (n >= 2 && !pointsDiffer) {
        report.notes << QStringLiteral(
            "Всички ученици имат еднакъв брой точки: класът не може да се раздели на по-силни и по-слаби ученици, "
            "затова дискриминация, горна и долна третина и бележките, които стъпват на тях, няма.");
    } else if (n >= 2) {
        if (thirds == TestStats::Thirds::NotApart)
            report.notes << QStringLiteral(
                "Горна и долна третина няма: толкова ученици имат еднакъв брой точки, че най-слабият в горната "
                "третина би имал колкото най-силния в долната, и кой е в коя третина би решило името на файла. "
                "Затова няма и бележки за грешни отговори, избрани от силните ученици.");
        // The even class counts the weak questions (0 up to below 0.2);
        // one below 0 has a note of its own, which points at the key.
        int withDiscrimination = 0;
        int weak = 0;
        for (const QuestionStats& q : report.questions) {
            if (!q.discrimination) continue;
            ++withDiscrimination;
            if (*q.discrimination >= 0 && *q.discrimination < kWeakDiscriminationBelow) ++weak;
        }
        if (t.alpha && *t.alpha < 0)
            report.notes << QStringLiteral(
                "Алфата на Кронбах е отрицателна: въпросите си противоречат — учениците, които решават едни от "
                "тях, грешат на други. Най-честата причина е грешен ключ: проверете първо въпросите с "
                "отрицателна дискриминация, после тези със слаба.");
        else if (withDiscrimination >= 3 && weak * 2 > withDiscrimination)
            report.notes << QStringLiteral(
                                "%1 от %2 въпроса слабо разграничават учениците. Когато точките на учениците са "
                                "близки (изравнен клас), дискриминацията на всеки въпрос е ниска сама по себе "
                                "си: тогава тази бележка казва повече за класа, отколкото за въпросите. "
                                "Проверете първо въпросите с бележка за ключа и тези с отрицателна "
                                "дискриминация.")
                                .arg(weak)
                                .arg(withDiscrimination);
    }
    return report;
}

}  // namespace

}  // namespace kv::report
