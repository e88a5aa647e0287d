/*
 * Gives bounds-checked access to a private copy of the test content. Row and count lookups go
 * through one family-to-list mapping, which answers null for an index out of range, and the
 * callers turn that into an empty string or zero. Pictures are found by slot or by name. The one
 * write changes the copy, not the data passed to the constructor.
 */
#include "content/bundle.h"

namespace kv::content {

namespace {

constexpr int kArgumentRow = 7;

// The pointer refers into the bundle's own data and is for immediate use: resizing the list makes
// its row addresses stale.
template <std::size_t Count>
const std::vector<QString>* at(const std::array<std::vector<QString>, Count>& lists, int index) {
    if (index < 0 || index >= static_cast<int>(Count)) {
        return nullptr;
    }
    return &lists[static_cast<std::size_t>(index)];
}

}  // namespace

Bundle::Bundle(const BundleData& data) : data_(data) {}

const std::vector<QString>* Bundle::list(Family family, int index) const {
    switch (family) {
        case Family::Text_wyp:
            return at(data_.textWyp, index);
        case Family::List_awtori:
            return at(data_.listAwtori, index);
        case Family::Distrak:
            return at(data_.distrak, index);
        case Family::Otgowori:
            return at(data_.otgowori, index);
        case Family::Text_Opis:
            return at(data_.textOpis, index);
        case Family::Grafika_Spi_W:
            // These two families are single lists, so 0 is their only index.
            return index == 0 ? &data_.grafikaSpiW : nullptr;
        case Family::Grafika_Spi_O:
            return index == 0 ? &data_.grafikaSpiO : nullptr;
        case Family::Rev_Graf:
            return at(data_.revGraf, index);
    }
    return nullptr;
}

QString Bundle::row(Family family, int index, int row) const {
    const auto* rows = list(family, index);
    if (rows == nullptr || row < 0 || row >= static_cast<int>(rows->size())) {
        return {};
    }
    return (*rows)[static_cast<std::size_t>(row)];
}

int Bundle::rowCount(Family family, int index) const {
    const auto* rows = list(family, index);
    return rows == nullptr ? 0 : static_cast<int>(rows->size());
}

void Bundle::setArgument(int q, const QString& text) {
    // Slot 0 is the literature list, not a question.
    if (q < 1 || q >= kListCount) {
        return;
    }
    auto& rows = data_.distrak[static_cast<std::size_t>(q)];
    // A short list is padded first: one with 4 rows grows to 8, rows 4 to 6 stay empty and row 7
    // takes the text.
    if (rows.size() <= static_cast<std::size_t>(kArgumentRow)) {
        rows.resize(kArgumentRow + 1);
    }
    rows[kArgumentRow] = text;
}

std::optional<Picture> Bundle::picture(Container container, int q) const {
    if (q < 0 || q >= kListCount) {
        return std::nullopt;
    }
    const auto& slots = container == Container::Test_GraW ? data_.grafikaW : data_.grafikaO;
    return slots[static_cast<std::size_t>(q)];
}

QByteArray Bundle::pictureBytes(const QString& name) const {
    // Question pictures are searched before enlarged ones, so the first wins if a name occurs in
    // both.
    for (const auto* slots : {&data_.grafikaW, &data_.grafikaO}) {
        for (const auto& slot : *slots) {
            if (slot && slot->resource == name) return slot->bytes;
        }
    }
    return {};
}

}  // namespace kv::content
