#pragma once
// The test content bundle: named string lists and pictures compiled into the
// program. The engine addresses content only by list family, list index and
// row; the only thing it ever changes is row 7 of an answer list (the
// student's written argument).

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace kv::content {

// List families, named as the engine names them.
enum class Family {
    Text_wyp,       // 0..40: k = 0 introduction, k = q question (row 0 help, row 1 text)
    List_awtori,    // 0: metadata (six rows), 1: start instructions
    Distrak,        // 0..40: k = 0 literature, k = q answers (row 0 help, 1..M answers, 7 argument)
    Otgowori,       // 0: keys, 1: weights
    Text_Opis,      // 0..40: k = 0 glossary, k = q explanation (row 0 other information)
    Grafika_Spi_W,  // 0: picture kinds of the question pictures (container Test_GraW)
    Grafika_Spi_O,  // 0: picture kinds of the enlarged pictures (container Test_GraO)
    Rev_Graf,       // 0: row 0 the effect count; 1..30: the tile order of each reveal effect
};

enum class Container { Test_GraW, Test_GraO };

inline constexpr int kListCount = 41;  // indexes 0..40 of the indexed families
inline constexpr int kRevealListCount = 31;  // Rev_Graf(0..30)

struct Picture {
    QString resource;  // the picture's name, e.g. ":/kvarelon/content/q3.png"
    int width = 0;     // pixels
    int height = 0;
    QByteArray bytes;  // the PNG file; empty for a picture read from `resource`
    QString alt;       // what it shows, in words; empty when the author gave none
};

// The compiled form, produced at build time from the author's folder.
struct BundleData {
    std::array<std::vector<QString>, kListCount> textWyp;
    std::array<std::vector<QString>, 2> listAwtori;
    std::array<std::vector<QString>, kListCount> distrak;
    std::array<std::vector<QString>, 2> otgowori;
    std::array<std::vector<QString>, kListCount> textOpis;
    std::vector<QString> grafikaSpiW;
    std::vector<QString> grafikaSpiO;
    std::array<std::optional<Picture>, kListCount> grafikaW;
    std::array<std::optional<Picture>, kListCount> grafikaO;
    std::array<std::vector<QString>, kRevealListCount> revGraf;
};

// The bundle as the engine sees it during one program run.
class Bundle {
public:
    explicit Bundle(const BundleData& data);

    // Row text; an empty string at or past the end, or for an index the
    // family does not have.
    [[nodiscard]] QString row(Family family, int index, int row) const;
    [[nodiscard]] int rowCount(Family family, int index) const;

    // Replaces row 7 of Distrak(q): the argument slot.
    void setArgument(int q, const QString& text);

    [[nodiscard]] std::optional<Picture> picture(Container container, int q) const;
    // The PNG bytes of the picture of that name; empty when it has none.
    [[nodiscard]] QByteArray pictureBytes(const QString& name) const;

private:
    [[nodiscard]] const std::vector<QString>* list(Family family, int index) const;
    BundleData data_;
};

}  // namespace kv::content
