#pragma once
// A string of fixed length: a shorter text is padded with blanks, a longer one
// cut, and replacing one character never changes the length.

#include <QString>

#include <cstddef>

namespace kv {

template <int Length>
class FixedString {
public:
    FixedString() : text_(Length, QLatin1Char(' ')) {}
    FixedString(const QString& text) { assign(text); }  // NOLINT: stored like any string value
    FixedString(const char* latin1) { assign(QString::fromLatin1(latin1)); }  // NOLINT

    FixedString& operator=(const QString& text) {
        assign(text);
        return *this;
    }

    // 1-based, as the procedures count characters.
    [[nodiscard]] QChar at(int position) const { return text_.at(position - 1); }
    void setAt(int position, QChar c) { text_[position - 1] = c; }

    [[nodiscard]] const QString& str() const { return text_; }
    bool operator==(const FixedString& other) const { return text_ == other.text_; }
    bool operator==(const char* latin1) const { return text_ == QLatin1String(latin1); }

private:
    void assign(const QString& text) {
        text_ = text.left(Length);
        if (text_.size() < Length) text_ += QString(Length - text_.size(), QLatin1Char(' '));
    }
    QString text_;
};

}  // namespace kv
