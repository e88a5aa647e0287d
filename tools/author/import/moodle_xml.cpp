// Moodle XML: <quiz> holds <question type="..."> elements. A category
// question names the category of the questions after it; a multichoice
// question is what a test can carry.

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include "bank.h"
#include "bank_text.h"

namespace kv::authorimport {

namespace {

struct XmlPicture {
    BankPicture picture;
    bool valid = true;
};

struct XmlText {
    QString text;
    QString format;
    std::vector<XmlPicture> files;
};

TextFormat formatOf(const QString& format) {
    if (format == u"plain_text" || format == u"markdown") {
        return TextFormat::Plain;
    }
    if (format == u"moodle_auto_format") {
        return TextFormat::AutoHtml;
    }
    return TextFormat::Html;  // html, and what a bank leaves unsaid
}

std::string utf8(const QString& s) { return s.toStdString(); }

XmlPicture readFile(QXmlStreamReader& xml) {
    XmlPicture file;
    file.picture.name = utf8(xml.attributes().value(QStringLiteral("name")).toString());
    const QString encoding = xml.attributes().value(QStringLiteral("encoding")).toString();
    QByteArray data = xml.readElementText().toLatin1();
    data.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "");
    if (encoding != u"base64") {
        file.valid = false;
        return file;
    }
    auto decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
    file.valid = static_cast<bool>(decoded) && !decoded.decoded.isEmpty();
    file.picture.bytes = decoded.decoded.toStdString();
    return file;
}

// The text of the element just opened, with what is inside it. An entity
// the bank uses but does not define, or defines outside the file (never
// fetched), stays as written, "&name;", instead of vanishing.
QString elementText(QXmlStreamReader& xml) {
    QString text;
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::Characters) {
            text += xml.text();
        } else if (token == QXmlStreamReader::EntityReference) {
            text += QLatin1Char('&');
            text += xml.name();
            text += QLatin1Char(';');
        } else if (token == QXmlStreamReader::StartElement) {
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return text;
}

// A text element (<questiontext>, <answer>, <hint>, ...): its <text>, its
// files, and for an answer its <feedback>.
XmlText readText(QXmlStreamReader& xml, XmlText* feedback = nullptr) {
    XmlText result;
    result.format = xml.attributes().value(QStringLiteral("format")).toString();
    while (xml.readNextStartElement()) {
        if (xml.name() == u"text") {
            result.text = elementText(xml);
        } else if (xml.name() == u"file") {
            result.files.push_back(readFile(xml));
        } else if (feedback != nullptr && xml.name() == u"feedback") {
            *feedback = readText(xml);
        } else {
            xml.skipCurrentElement();
        }
    }
    return result;
}

std::string typeInWords(const QString& type) {
    if (type == u"truefalse") return "a true/false question";
    if (type == u"shortanswer") return "a short-answer question";
    if (type == u"matching") return "a matching question";
    if (type == u"essay") return "an essay question";
    if (type == u"numerical") return "a numerical question";
    if (type == u"multianswer") return "an embedded-answers (cloze) question";
    if (type == u"description") return "a description, not a question";
    if (type.isEmpty()) return "a question without a type";
    return "a question of the type '" + utf8(type) + "'";
}

// The category's own name: the last part of "$course$/top/Булеви функции".
std::string categoryName(const QString& path) {
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        const QString part = it->trimmed();
        if (!part.startsWith(u'$') && part != u"top") {
            return utf8(part);
        }
    }
    return {};
}

// The picture a text shows: the embedded file its first <img> names, or its
// first file when no <img> names one. The reason when there is none to carry.
std::optional<BankPicture> pictureOf(const BankText& text, const XmlText& xml, std::string& why) {
    const XmlPicture* chosen = nullptr;
    for (const std::string& name : text.images) {
        for (const XmlPicture& file : xml.files) {
            if (file.picture.name == name) {
                chosen = &file;
                break;
            }
        }
        if (chosen == nullptr) {
            why = "the picture \"" + name + "\" is not embedded in the bank";
            return std::nullopt;
        }
        break;
    }
    if (chosen == nullptr && !xml.files.empty()) {
        chosen = &xml.files.front();
    }
    if (chosen == nullptr) {
        return std::nullopt;
    }
    if (!chosen->valid) {
        why = "the picture \"" + chosen->picture.name + "\" is not valid base64";
        return std::nullopt;
    }
    return chosen->picture;
}

class MoodleReader {
public:
    explicit MoodleReader(std::string_view bytes)
        : data_(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))), xml_(data_) {}

    Bank read() {
        bank_.format = "Moodle XML";
        if (!xml_.readNextStartElement()) {
            error(xml_.hasError() ? xml_.errorString() : QStringLiteral("no element at all"));
            return std::move(bank_);
        }
        if (xml_.name() != u"quiz") {
            bank_.errors.push_back(BankProblem{xml_.lineNumber(),
                                               "this is not a Moodle XML question bank: its "
                                               "first element is <" +
                                                   utf8(xml_.name().toString()) + ">, not <quiz>"});
            return std::move(bank_);
        }
        while (xml_.readNextStartElement()) {
            if (xml_.name() == u"question") {
                readQuestion();
            } else {
                xml_.skipCurrentElement();
            }
        }
        if (xml_.hasError()) {
            error(xml_.errorString());
        }
        return std::move(bank_);
    }

private:
    void error(const QString& why) {
        bank_.errors.push_back(
            BankProblem{xml_.lineNumber(), "the XML is damaged here (" + utf8(why) +
                                               "); nothing is imported, so that no question is lost unseen"});
    }

    void readQuestion() {
        const QString type = xml_.attributes().value(QStringLiteral("type")).toString();
        const long line = static_cast<long>(xml_.lineNumber());
        if (type == u"category") {
            while (xml_.readNextStartElement()) {
                if (xml_.name() == u"category") {
                    category_ = categoryName(readText(xml_).text);
                } else {
                    xml_.skipCurrentElement();
                }
            }
            return;
        }
        BankQuestion q;
        q.number = ++count_;
        q.line = line;
        q.category = category_;
        XmlText questionText;
        XmlText general;
        std::vector<std::pair<XmlText, XmlText>> answers;
        std::vector<QString> fractions;
        std::vector<XmlText> hints;
        QString grade;
        QString single;
        bool otherFeedback = false;
        while (xml_.readNextStartElement()) {
            const auto name = xml_.name();
            if (name == u"name") {
                q.name = OneLine(utf8(readText(xml_).text), 200);
            } else if (name == u"questiontext") {
                questionText = readText(xml_);
            } else if (name == u"generalfeedback") {
                general = readText(xml_);
            } else if (name == u"defaultgrade") {
                grade = xml_.readElementText().trimmed();
            } else if (name == u"single") {
                single = xml_.readElementText().trimmed();
            } else if (name == u"answer") {
                fractions.push_back(xml_.attributes().value(QStringLiteral("fraction")).toString());
                XmlText feedback;
                XmlText answer = readText(xml_, &feedback);
                answers.emplace_back(std::move(answer), std::move(feedback));
            } else if (name == u"hint") {
                hints.push_back(readText(xml_));
            } else if (name == u"correctfeedback" || name == u"partiallycorrectfeedback" ||
                       name == u"incorrectfeedback") {
                otherFeedback = otherFeedback || !HtmlToText(utf8(readText(xml_).text)).text.empty();
            } else {
                xml_.skipCurrentElement();
            }
        }
        if (type != u"multichoice" && type != u"multichoiceset") {
            Refuse(q, typeInWords(type) + " (a test holds multiple-choice questions only)");
        }

        const BankText text = ConvertText(utf8(questionText.text), formatOf(questionText.format));
        q.text = text.text;
        if (!text.refusal.empty()) {
            Refuse(q, "the question text holds " + text.refusal + ", which plain text cannot show");
        }
        std::string why;
        q.picture = pictureOf(text, questionText, why);
        if (!why.empty()) {
            Refuse(q, why);
        }
        if (text.images.size() > 1) {
            q.notes.push_back("only the first of its " + std::to_string(text.images.size()) +
                              " pictures is carried: a test question shows one");
        }

        const BankText feedback = ConvertText(utf8(general.text), formatOf(general.format));
        q.generalFeedback = feedback.text;
        if (!feedback.refusal.empty()) {
            Refuse(q, "the general feedback holds " + feedback.refusal + ", which plain text cannot show");
        }
        why.clear();
        q.largePicture = pictureOf(feedback, general, why);
        if (!why.empty()) {
            q.notes.push_back("the general feedback's picture is not carried: " + why);
        }

        for (std::size_t a = 0; a < answers.size(); ++a) {
            const std::string which = "answer " + std::to_string(a + 1);
            const BankText answer =
                ConvertText(utf8(answers[a].first.text), formatOf(answers[a].first.format));
            const BankText answerFeedback =
                ConvertText(utf8(answers[a].second.text), formatOf(answers[a].second.format));
            if (!answer.refusal.empty()) {
                Refuse(q, which + " holds " + answer.refusal + ", which plain text cannot show");
            }
            if (!answer.images.empty() || !answers[a].first.files.empty()) {
                Refuse(q, which + " holds a picture; a test's answers are text only");
            }
            if (!answerFeedback.refusal.empty()) {
                Refuse(q, "the feedback of " + which + " holds " + answerFeedback.refusal +
                              ", which plain text cannot show");
            }
            bool ok = false;
            const double fraction = fractions[a].trimmed().toDouble(&ok);
            if (!ok) {
                Refuse(q, which + " has the credit \"" + utf8(fractions[a]) + "\", which is not a number");
            }
            q.answers.push_back(BankAnswer{answer.text, ok ? fraction : 0, answerFeedback.text});
        }
        for (const XmlText& hint : hints) {
            const BankText plain = ConvertText(utf8(hint.text), formatOf(hint.format));
            if (!plain.refusal.empty()) {
                Refuse(q, "a hint holds " + plain.refusal + ", which plain text cannot show");
            }
            if (!plain.text.empty()) {
                q.hints.push_back(plain.text);
            }
        }
        q.oneRight = type == u"multichoice" && single != u"false" && single != u"0";
        if (!grade.isEmpty()) {
            bool ok = false;
            const double value = grade.toDouble(&ok);
            if (ok && value >= 0 && value <= 1000) {
                q.weight = DecimalText(value);
            } else {
                q.notes.push_back("its grade \"" + utf8(grade) + "\" is not a weight; it gets the weight 1");
            }
        }
        if (otherFeedback) {
            q.notes.push_back(
                "its feedback for right, partly right and wrong answers is not carried (the test "
                "has no place for it)");
        }
        bank_.questions.push_back(std::move(q));
    }

    QByteArray data_;
    QXmlStreamReader xml_;
    Bank bank_;
    std::string category_;
    int count_ = 0;
};

}  // namespace

namespace {

// Entities the bank declares as files (<!ENTITY x SYSTEM "...">): never
// fetched, so where the bank uses them nothing stands; each is listed.
std::vector<BankProblem> externalEntities(std::string_view bytes) {
    std::vector<BankProblem> notes;
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
        if (xml.tokenType() != QXmlStreamReader::DTD) continue;
        for (const QXmlStreamEntityDeclaration& entity : xml.entityDeclarations()) {
            if (entity.systemId().isEmpty() && entity.publicId().isEmpty()) continue;
            notes.push_back(BankProblem{xml.lineNumber(),
                                        "the bank declares the entity &" + utf8(entity.name().toString()) +
                                            "; as the file \"" + utf8(entity.systemId().toString()) +
                                            "\", which is never read: where the bank uses it, nothing stands"});
        }
    }
    return notes;
}

}  // namespace

Bank ReadMoodleXml(std::string_view bytes) {
    Bank bank = MoodleReader(bytes).read();
    for (BankProblem& note : externalEntities(bytes)) bank.notes.push_back(std::move(note));
    return bank;
}

}  // namespace kv::authorimport
