#pragma once
// Pure rules of the answers: labels in front of the answer texts, keys and
// selections between the author's order and the order on screen, and the
// order map of the questions.

#include <QString>

namespace kv {

// The five-character label of display position i (1..6) in numbering style
// 0..10; five blanks for a style outside that range.
QString AnswerLabel(int style, int i);

// direction "1": display order from the author's order; any other value the
// inverse. Characters M+1..6 of the result are "0".
QString PermuteMask(const QString& permutation, const QString& source, const QString& direction);

// Position k -> question (step * k + offset) mod n, a remainder of 0 standing for n.
int OrderMap(int step, int offset, int n, int k);

}  // namespace kv
