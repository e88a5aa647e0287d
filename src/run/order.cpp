// The order of the questions and the order of the answers, drawn once at the
// start of the run.

#include "engine/numbers.h"
#include "engine/test_nach.h"
#include "run/answers.h"

#include <cmath>

namespace kv {
namespace {

constexpr int kPrimes[10] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29};

int Draw(RandomSource& random, float scale) {
    const float r = random.next();
    return static_cast<int>(std::abs(std::floor(r * scale + 1.0F)));
}

int DrawPrime(RandomSource& random) {
    int d = Draw(random, 10.0F);
    if (d < 1) d = 1;
    if (d > 10) d = 10;
    return kPrimes[d - 1];
}

}  // namespace

void TestNach::GenerateQuestionOrder() {
    RandomSource& random = ports_.random;
    random.seedFromClock();
    const int skip = Draw(random, 10.0F);
    for (int i = 0; i < skip; ++i) random.next();

    GenerateAnswerPermutation();

    if (settings[0] == 0) {
        OrderOffset = 0;
        OrderStep = 1;
    } else {
        OrderOffset = static_cast<std::uint8_t>(DrawPrime(random));
        int step = QuestionCount;
        while (QuestionCount % step == 0) step = DrawPrime(random);
        OrderStep = static_cast<std::uint8_t>(step);
    }
    if (settings[30] > 1) {
        OrderOffset = ToByte(settings[30] - 1);
        OrderStep = 1;
    }
}

void TestNach::GenerateAnswerPermutation() {
    PermutationPool = QStringLiteral("123456789").left(AnswerCount);
    if (settings[1] == 0) {
        AnswerPermutation = PermutationPool;
        return;
    }
    AnswerPermutation.clear();
    // Draws that hit a digit already taken are drawn again; a generator that
    // keeps repeating itself gets the remaining digits in order instead of
    // holding the student forever.
    constexpr int kPatience = 10000;
    for (int draws = 0; AnswerPermutation.size() < AnswerCount; ++draws) {
        if (draws == kPatience) {
            for (QChar c : PermutationPool)
                if (c != QLatin1Char('0')) AnswerPermutation += c;
            break;
        }
        const int v = Draw(ports_.random, 100.0F) % (AnswerCount + 1);
        const QString taken = TakeFromPool(QString::number(v));
        if (taken != QLatin1String("0")) AnswerPermutation += taken;
    }
}

QString TestNach::TakeFromPool(const QString& d) {
    QString result = QStringLiteral("0");
    for (int i = 0; i < PermutationPool.size() && i < AnswerCount; ++i) {
        if (PermutationPool.at(i) == d.at(0)) {
            result = d;
            PermutationPool[i] = QLatin1Char('0');
        }
    }
    return result;
}

int TestNach::QuestionAt(int position) const { return OrderMap(OrderStep, OrderOffset, QuestionCount, position); }

}  // namespace kv
