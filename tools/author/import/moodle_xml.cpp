// Moodle XML: <quiz> holds <question type="..."> elements. A category
// question names the category of the questions after it; a multichoice,
// multichoiceset or truefalse question is what a test can carry, and a
// description can go before the questions that follow it.
//
// The file is read one question at a time: each <question> element is cut
// out of the file and read on its own (after the file's own start, so that
// its encoding and <quiz> hold), so that damaged XML in one question names
// that question and the reading goes on with the next. Every element Moodle
// 1.9 to 4.x writes into a question is read; what a test has no place for
// is named in the question's notes.

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <tuple>

#include "bank.h"
#include "bank_text.h"
#include "common/language.h"

namespace kv::authorimport {

namespace {

using kv::tools::Say;

struct XmlPicture {
    BankPicture picture;
    // False when the encoding is not base64 or the data do not decode. It matters only if
    // pictureOf chooses this file; a broken file that no text shows does not by itself refuse the
    // question's picture.
    bool valid = true;
};

// A text element before conversion. The format travels with the text because each element carries
// its own: one question may have HTML in its text and plain text in its answers. readQuestion
// passes both to ConvertText once the whole question has been read.
struct XmlText {
    QString text;
    // The format attribute as written; empty when the element has none, which formatOf then treats
    // as HTML.
    QString format;
    std::vector<XmlPicture> files;
    bool present = false;  // the element was there
};

// Markdown goes in as plain text, so its marks stay visible in the result instead of being
// interpreted. An unknown or empty format falls through to HTML.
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

// Gives the decoded bytes, or nothing when the data are broken or empty, so a caller never gets a
// picture of zero bytes from here.
std::optional<std::string> decodeBase64(QByteArray data) {
    // Encoded data are usually wrapped into lines, and the strict decoding below stops at any
    // character outside the alphabet, line breaks included. So "aGVs\nbG8=" is first joined to
    // "aGVsbG8=" and then gives "hello".
    data.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "");
    auto decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        return std::nullopt;
    }
    return decoded.decoded.toStdString();
}

XmlPicture readFile(QXmlStreamReader& xml) {
    XmlPicture file;
    // Both attributes are taken before readElementText, which moves the reader on and with it the
    // current element's attributes.
    file.picture.name = utf8(xml.attributes().value(QStringLiteral("name")).toString());
    const QString encoding = xml.attributes().value(QStringLiteral("encoding")).toString();
    // Base64 is pure ASCII, so Latin-1 loses nothing of valid data. A character outside Latin-1
    // cannot turn into a valid one and makes the decoding fail.
    const QByteArray data = xml.readElementText().toLatin1();
    if (encoding != u"base64") {
        file.valid = false;
        return file;
    }
    const auto bytes = decodeBase64(data);
    file.valid = bytes.has_value();
    file.picture.bytes = bytes.value_or(std::string());
    return file;
}

// The text of the element just opened, with what is inside it. An entity
// the bank uses but does not define, or defines outside the file (never
// fetched), stays as written, "&name;", instead of vanishing.
QString elementText(QXmlStreamReader& xml) {
    QString text;
    // Depth starts at 1 for the element already open and falls to 0 at its own end tag. Markup
    // written unescaped inside loses its tags but keeps its words: <text>a<b>c</b></text> gives
    // "ac". On damaged XML atEnd ends the loop, and the text so far is returned; the error stays
    // in the reader for readQuestion to find.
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
    result.present = true;
    // Read before the loop, since the first step to a child element replaces the attributes.
    result.format = xml.attributes().value(QStringLiteral("format")).toString();
    // Children may come in any order. If <text> or <feedback> is repeated, the last one wins,
    // while files add up. The inner call for <feedback> passes no pointer, so a feedback nested in
    // a feedback is skipped.
    while (xml.readNextStartElement()) {
        if (xml.name() == u"text") {
            result.text = elementText(xml);
        } else if (xml.name() == u"file") {
            result.files.push_back(readFile(xml));
        } else if (feedback != nullptr && xml.name() == u"feedback") {
            *feedback = readText(xml);
        } else {
            // The unknown child must be consumed whole; otherwise the loop would step into its
            // children and take a nested <text> for the element's own.
            xml.skipCurrentElement();
        }
    }
    return result;
}

// Words for a refusal. Each result is a noun phrase, because readQuestion appends the parenthesis
// on what a test can hold. A type not listed is quoted as the bank writes it.
std::string typeInWords(const QString& type) {
    if (type == u"shortanswer") return Say("въпрос с кратък отговор", "a short-answer question");
    if (type == u"matching") return Say("въпрос за съответствие", "a matching question");
    if (type == u"essay") return Say("въпрос със свободен текст (есе)", "an essay question");
    if (type == u"numerical") return Say("числов въпрос", "a numerical question");
    if (type == u"multianswer") return Say("въпрос с вградени отговори (cloze)", "an embedded-answers (cloze) question");
    if (type == u"calculated" || type == u"calculatedsimple" || type == u"calculatedmulti")
        return Say("изчислителен въпрос", "a calculated question");
    if (type == u"ddwtos" || type == u"ddimageortext" || type == u"ddmarker" || type == u"gapselect")
        return Say("въпрос с плъзгане или избор на липсващи думи", "a drag-and-drop or select-missing-words question");
    if (type == u"randomsamatch") return Say("случаен въпрос за съответствие", "a random short-answer matching question");
    if (type == u"random")
        return Say("случаен въпрос (Moodle избира един от категория, докато тестът тече)",
                   "a random question (Moodle picks one from a category when the quiz runs)");
    if (type.isEmpty()) return Say("въпрос без тип", "a question without a type");
    return Say("въпрос от типа '", "a question of the type '") + utf8(type) + "'";
}

// Judges by the ending of the name alone, in any letter case ("Map.PNG" passes); the bytes are not
// looked at.
bool looksLikePicture(const std::string& name) {
    const QString lower = QString::fromStdString(name).toLower();
    for (const char* ending : {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp", ".svg", ".tif", ".tiff"}) {
        if (lower.endsWith(QLatin1String(ending))) return true;
    }
    return false;
}

// The picture a text shows: the embedded file its first <img> names, or its
// first file when no <img> names one. The reason when there is none to carry.
std::optional<BankPicture> pictureOf(const BankText& text, const XmlText& xml, std::string& why) {
    const XmlPicture* chosen = nullptr;
    std::string alt;
    // The body runs at most once: it either returns or reaches the closing break. Only the first
    // <img> counts, so if its file is not embedded the result is a reason, even when a second
    // <img> names an embedded file.
    for (std::size_t i = 0; i < text.images.size(); ++i) {
        const std::string& name = text.images[i];
        for (const XmlPicture& file : xml.files) {
            if (file.picture.name == name) {
                chosen = &file;
                // The alternative text is taken by the same index as the image, with a bound check
                // in case the list of alternative texts is shorter.
                alt = i < text.imageAlts.size() ? text.imageAlts[i] : std::string();
                break;
            }
        }
        if (chosen == nullptr) {
            why = Say("картината \"", "the picture \"") + name +
                  Say("\" не е вградена в банката", "\" is not embedded in the bank");
            return std::nullopt;
        }
        break;
    }
    // A picture file that no <img> names (a bank converted from Moodle 1.9
    // keeps them so): the first one that is a picture and no link's target.
    for (std::size_t f = 0; chosen == nullptr && f < xml.files.size(); ++f) {
        const std::string& name = xml.files[f].picture.name;
        const bool linked = std::any_of(text.links.begin(), text.links.end(),
                                        [&name](const std::string& link) { return PictureName(link) == name; });
        if (!linked && looksLikePicture(name)) {
            chosen = &xml.files[f];
        }
    }
    if (chosen == nullptr) {
        return std::nullopt;
    }
    // Checked after the choice, so a broken file is reported and not passed over in favour of
    // another one the text does not show.
    if (!chosen->valid) {
        why = Say("картината \"", "the picture \"") + chosen->picture.name +
              Say("\" не е правилен base64", "\" is not valid base64");
        return std::nullopt;
    }
    // A copy, because chosen points into the caller's files. The alternative text stays empty for
    // a file that was found without an <img>.
    BankPicture picture = chosen->picture;
    picture.alt = alt;
    return picture;
}

// Where each <question> element starts in the file, and on which line;
// comments and CDATA sections are passed over, so that "<question" written
// in a text is not taken for one.
struct QuestionStart {
    // Byte offset of the '<' in the whole file; read() cuts the pieces at these offsets.
    std::size_t offset = 0;
    // Counted from 1, as QXmlStreamReader counts its lines, so that read() can combine the two
    // numbers.
    long line = 0;
};

// Scans bytes and does not parse, so damage in one question cannot hide the starts of those after
// it. The result is in file order, which read() relies on: each piece ends where the next start
// lies.
std::vector<QuestionStart> questionStarts(std::string_view s) {
    std::vector<QuestionStart> starts;
    long line = 1;
    std::size_t counted = 0;  // lines are counted up to here
    // Goes on from where the last call stopped, so the whole file is counted once and not again
    // for each question. It must be called with offsets that do not decrease, which the forward
    // scan ensures.
    const auto lineAt = [&](std::size_t at) {
        for (; counted < at; ++counted) {
            line += s[counted] == '\n' ? 1 : 0;
        }
        return line;
    };
    constexpr std::string_view kTag = "<question";
    for (std::size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i + 1)) {
        const std::string_view rest = s.substr(i);
        // Passed over only when closed: an unclosed one is damage that the
        // reading of its question names.
        if (rest.substr(0, 4) == "<!--") {
            if (const auto end = s.find("-->", i + 4); end != std::string_view::npos) {
                // Set to the '>' that closes the comment; the loop's step searches from the
                // character after it. The CDATA branch does the same.
                i = end + 2;
            }
            continue;
        }
        if (rest.substr(0, 9) == "<![CDATA[") {
            if (const auto end = s.find("]]>", i + 9); end != std::string_view::npos) {
                i = end + 2;
            }
            continue;
        }
        if (rest.substr(0, kTag.size()) == kTag && rest.size() > kTag.size()) {
            const char next = rest[kTag.size()];
            // The name must end here, otherwise <questiontext> would count as the start of a
            // question and cut its own question in two.
            if (next == ' ' || next == '>' || next == '\t' || next == '\n' || next == '\r' || next == '/') {
                starts.push_back(QuestionStart{i, lineAt(i)});
            }
        }
    }
    return starts;
}

// Reads one bank. The current category, the question count and the line shift live in the object
// because they carry over from one separately parsed piece to the next. It holds only a view of
// the bytes, so the caller's buffer must outlive read().
class MoodleReader {
public:
    explicit MoodleReader(std::string_view bytes) : bytes_(bytes) {}

    // To be called once per object, since every return moves bank_ out. An entry in bank_.errors
    // concerns the whole file and ends the reading with no questions; damage in a single question
    // becomes that question's refusal and the loop goes on.
    Bank read() {
        bank_.format = "Moodle XML";
        const std::vector<QuestionStart> starts = questionStarts(bytes_);
        // The file's start up to its first question: the XML declaration and
        // <quiz>. Read whole when there is no question, so that damage is
        // named.
        const std::size_t head = starts.empty() ? bytes_.size() : starts.front().offset;
        // A real copy of the head, which serves twice: it is checked here on its own and is later
        // put in front of each question.
        const QByteArray start = QByteArray(bytes_.data(), static_cast<qsizetype>(head));
        {
            QXmlStreamReader xml(start);
            if (!xml.readNextStartElement()) {
                // The head stops just before a question, so running out of input is not yet proof
                // of a damaged file when there are questions. Any other error, or a file without
                // questions, is reported for the whole file.
                if (!starts.empty() && xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
                    // <quiz> is cut off by the first question: look at the whole file.
                } else {
                    damaged(xml.lineNumber(), xml.hasError() ? xml.errorString() : QStringLiteral("no element at all"));
                    return std::move(bank_);
                }
            } else if (xml.name() != u"quiz") {
                bank_.errors.push_back(BankProblem{xml.lineNumber(),
                                                   Say("това не е банка с въпроси Moodle XML: първият ѝ "
                                                       "елемент е <",
                                                       "this is not a Moodle XML question bank: its "
                                                       "first element is <") +
                                                       utf8(xml.name().toString()) + Say(">, не <quiz>", ">, not <quiz>")});
                return std::move(bank_);
            } else if (starts.empty()) {
                while (xml.readNextStartElement()) xml.skipCurrentElement();
                if (xml.hasError()) damaged(xml.lineNumber(), xml.errorString());
                return std::move(bank_);
            }
        }
        // The line on which the head ends and the first question begins; in each piece the
        // question's start tag stands on this line.
        const long headLine = starts.front().line;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            // A piece runs up to the next question or the end of the file. What lies between two
            // questions, such as a comment, falls to the earlier piece and is not reached, because
            // reading stops at </question>. The closing </quiz> is absent from all pieces but the
            // last, which does no harm for the same reason.
            const std::size_t end = i + 1 < starts.size() ? starts[i + 1].offset : bytes_.size();
            QByteArray piece = start;
            piece.append(bytes_.data() + starts[i].offset, static_cast<qsizetype>(end - starts[i].offset));
            QXmlStreamReader xml(piece);
            lineShift_ = starts[i].line - headLine;
            // <quiz>, then the question.
            if (xml.readNextStartElement() && xml.readNextStartElement() && xml.name() == u"question") {
                readQuestion(xml);
            } else {
                damagedQuestion(xml, starts[i]);
            }
        }
        return std::move(bank_);
    }

private:
    long line(const QXmlStreamReader& xml) const { return static_cast<long>(xml.lineNumber()) + lineShift_; }

    // "its XML is damaged at line 93 (...); the reading goes on with the next question"
    std::string damage(const QXmlStreamReader& xml) const {
        return Say("XML му е повреден на ред ", "its XML is damaged at line ") + std::to_string(line(xml)) + " (" +
               utf8(xml.errorString()) +
               Say("); четенето продължава със следващия въпрос", "); the reading goes on with the next question");
    }

    // For damage to the file as a whole. The line is taken as given, without the shift, because
    // the callers read from the file's beginning.
    void damaged(long line, const QString& why) {
        bank_.errors.push_back(
            BankProblem{line, Say("XML е повреден тук (", "the XML is damaged here (") + utf8(why) +
                                  Say("); нищо не е внесено, за да не се изгуби въпрос незабелязано",
                                      "); nothing is imported, so that no question is lost unseen")});
    }

    // A <question> whose start tag cannot be read: named by its line.
    void damagedQuestion(const QXmlStreamReader& xml, const QuestionStart& start) {
        BankQuestion q;
        // A damaged question takes a number too, so the questions after it keep the numbers they
        // would have in an intact file.
        q.number = ++count_;
        q.line = start.line;
        q.category = category_;
        q.refusal = damage(xml);
        bank_.questions.push_back(std::move(q));
    }

    // Works in two stages. First the children are gathered in whatever order they come; only when
    // the element has proved intact are they converted and judged. A refusal does not stop the
    // second stage, so a refused question still gets its text, answers and notes.
    void readQuestion(QXmlStreamReader& xml) {
        // Type and line are taken while the reader still stands on the start tag; any later read
        // would move both.
        const QString type = xml.attributes().value(QStringLiteral("type")).toString();
        const long questionLine = line(xml);
        if (type == u"category") {
            while (xml.readNextStartElement()) {
                if (xml.name() == u"category") {
                    // Stored in the object and not in a question: the names hold for the following
                    // questions until another category element replaces them.
                    std::tie(category_, categoryParent_) = CategoryNames(utf8(readText(xml).text));
                } else {
                    xml.skipCurrentElement();
                }
            }
            if (xml.hasError()) {
                bank_.notes.push_back(BankProblem{
                    questionLine, Say("категорията тук не може да бъде прочетена: ",
                                      "the category here cannot be read: ") + damage(xml) +
                                      Say("; въпросите след нея запазват предишната категория",
                                          "; the questions after it keep the category before it")});
            }
            return;
        }
        BankQuestion q;
        // Counted only past the category branch, so category elements take no number: a category
        // followed by two questions gives 1 and 2.
        q.number = ++count_;
        q.line = questionLine;
        q.category = category_;
        q.categoryParent = categoryParent_;
        XmlText questionText;
        XmlText general;
        std::vector<std::pair<XmlText, XmlText>> answers;
        // Runs parallel to answers: both get one entry for each <answer>, and the loop over the
        // answers uses the same index for both.
        std::vector<QString> fractions;
        std::vector<XmlText> hints;
        std::vector<std::string> tags;
        QString grade;
        QString single;
        QString penalty;
        QString idnumber;
        QString image;
        QString imageBase64;
        // Optional, to tell a question without the element (shuffled by default) from one that
        // says no.
        std::optional<bool> shuffle;
        int combinedFeedback = 0;
        bool combinedPicture = false;
        // Every branch must consume its element up to the end tag, or the loop would take that
        // element's children for the question's. The branches with readElementText expect text
        // alone; a child element inside raises a reader error, which the check after the loop
        // turns into a refusal.
        while (xml.readNextStartElement()) {
            const auto name = xml.name();
            if (name == u"name") {
                q.name = OneLine(utf8(readText(xml).text), 200);
            } else if (name == u"questiontext") {
                questionText = readText(xml);
            } else if (name == u"generalfeedback") {
                general = readText(xml);
            } else if (name == u"defaultgrade") {
                grade = xml.readElementText().trimmed();
            } else if (name == u"single") {
                single = xml.readElementText().trimmed();
            } else if (name == u"penalty") {
                penalty = xml.readElementText().trimmed();
            } else if (name == u"idnumber") {
                idnumber = xml.readElementText().trimmed();
            } else if (name == u"shuffleanswers") {
                const QString value = xml.readElementText().trimmed().toLower();
                // Only "0", "false" and "no" switch shuffling off, in any letter case; any other
                // value, an empty one included, leaves it on.
                shuffle = !(value == u"0" || value == u"false" || value == u"no");
            } else if (name == u"image") {  // Moodle 1.9: the question's picture by file name
                image = xml.readElementText().trimmed();
            } else if (name == u"image_base64") {  // Moodle 1.9: that picture's bytes
                imageBase64 = xml.readElementText();
            } else if (name == u"answer") {
                // The fraction is an attribute of <answer>, so it must be read before readText
                // moves on.
                fractions.push_back(xml.attributes().value(QStringLiteral("fraction")).toString());
                XmlText feedback;
                XmlText answer = readText(xml, &feedback);
                answers.emplace_back(std::move(answer), std::move(feedback));
            } else if (name == u"hint") {
                hints.push_back(readText(xml));
            } else if (name == u"tags") {
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"tag") {
                        const std::string tag = OneLine(utf8(readText(xml).text), 100);
                        if (!tag.empty()) tags.push_back(tag);
                    } else {
                        xml.skipCurrentElement();
                    }
                }
            } else if (name == u"correctfeedback" || name == u"partiallycorrectfeedback" ||
                       name == u"incorrectfeedback") {
                // Read whole every time: the element must be consumed even
                // when an earlier one already had text.
                const XmlText feedback = readText(xml);
                combinedPicture = combinedPicture || !feedback.files.empty();
                // Judged after conversion, because markup alone may leave no words; only feedback
                // with text left in it is worth a note.
                if (!ConvertText(utf8(feedback.text), formatOf(feedback.format)).text.empty()) {
                    ++combinedFeedback;
                }
            } else {
                // hidden, answernumbering, shownumcorrect, showstandardinstruction
                // and what later versions add: settings of the Moodle quiz.
                xml.skipCurrentElement();
            }
        }
        // The reading loop ends the same way at </question> and at an error, so this check tells
        // them apart. What was gathered may be cut short, so none of it is converted: the question
        // goes in with its number, line, category, any name already read, and the reason.
        if (xml.hasError()) {
            q.refusal = damage(xml);
            bank_.questions.push_back(std::move(q));
            return;
        }
        const bool trueFalse = type == u"truefalse";
        q.shuffle = shuffle.value_or(true) && !trueFalse;  // Moodle shows "true" first, always
        if (type == u"description") {
            // A description is not refused, though it has nothing to answer.
            q.description = true;
        } else if (type != u"multichoice" && type != u"multichoiceset" && !trueFalse) {
            Refuse(q, typeInWords(type) +
                          Say(" (тестът съдържа само въпроси с избираем отговор)",
                              " (a test holds multiple-choice questions only)"));
        }

        const BankText text = ConvertText(utf8(questionText.text), formatOf(questionText.format));
        q.text = text.text;
        if (!text.refusal.empty()) {
            Refuse(q, Say("текстът на въпроса съдържа ", "the question text holds ") + text.refusal +
                          Say(", която обикновен текст не може да покаже", ", which plain text cannot show"));
        }
        if (!text.media.empty()) {
            Refuse(q, Say("текстът на въпроса съдържа звук или видео (\"", "the question text holds a sound or a video (\"") +
                          PictureName(text.media.front()) +
                          Say("\"), което тестът не може да пусне", "\"), which the test cannot play"));
        }
        noteLinks(q, text, Say("текстът на въпроса", "the question text"));
        std::string why;
        // A question whose picture cannot be carried is refused, since it may make no sense
        // without it; a question that simply has no picture leaves why empty and passes.
        q.picture = pictureOf(text, questionText, why);
        if (!why.empty()) {
            Refuse(q, why);
        }
        // Counts the <img> tags in the text, not the embedded files, so a file that no tag shows
        // leads to no such note.
        if (text.images.size() > 1) {
            q.notes.push_back(Say("пренесена е само първата от ", "only the first of its ") +
                              std::to_string(text.images.size()) +
                              Say(" му картини: въпрос на теста показва една", " pictures is carried: a test question shows one"));
        }
        // Either element alone is enough to get here; an <image_base64> of nothing but white space
        // counts as absent. A picture from the question text takes precedence. Otherwise good data
        // become the picture, a name without data is refused as not in the bank, and broken data
        // are refused as bad base64. Data without a name are called "image".
        if (!imageBase64.trimmed().isEmpty() || !image.isEmpty()) {
            const std::string imageName = image.isEmpty() ? std::string("image") : PictureName(utf8(image));
            const auto bytes = imageBase64.trimmed().isEmpty() ? std::nullopt : decodeBase64(imageBase64.toLatin1());
            if (q.picture) {
                q.notes.push_back(Say("втората му картина \"", "its second picture \"") + imageName +
                                  Say("\" (<image> на Moodle 1.9) не е пренесена: въпросът на теста показва една",
                                      "\" (Moodle 1.9's <image>) is not carried: a test question shows one"));
            } else if (bytes) {
                q.picture = BankPicture{imageName, *bytes, {}};
            } else if (imageBase64.trimmed().isEmpty()) {
                Refuse(q, Say("картината му \"", "its picture \"") + imageName +
                              Say("\" не е в банката (Moodle 1.9 я пазеше във файловете на курса; изнесете "
                                  "банката отново от по-нов Moodle или добавете картината на ръка)",
                                  "\" is not in the bank (Moodle 1.9 kept it in the course's files; export "
                                  "the bank again from a newer Moodle, or add the picture by hand)"));
            } else {
                Refuse(q, Say("картината му \"", "its picture \"") + imageName +
                              Say("\" (<image_base64>) не е правилен base64", "\" (<image_base64>) is not valid base64"));
            }
        }

        const BankText feedback = ConvertText(utf8(general.text), formatOf(general.format));
        q.generalFeedback = feedback.text;
        if (!feedback.refusal.empty()) {
            Refuse(q, Say("общата обратна връзка съдържа ", "the general feedback holds ") + feedback.refusal +
                          Say(", която обикновен текст не може да покаже", ", which plain text cannot show"));
        }
        noteLinks(q, feedback, Say("общата обратна връзка", "the general feedback"));
        // The reason string is used again, so it must be emptied, or an earlier reason for the
        // question's picture would be reported here as well.
        why.clear();
        // A failure here gives only a note, unlike the question's own picture, because the
        // question can be answered without it.
        q.largePicture = pictureOf(feedback, general, why);
        if (!why.empty()) {
            q.notes.push_back(Say("картината на общата обратна връзка не е пренесена: ",
                                  "the general feedback's picture is not carried: ") + why);
        }

        for (std::size_t a = 0; a < answers.size(); ++a) {
            const std::string which = Say("отговор ", "answer ") + std::to_string(a + 1);
            BankText answer = ConvertText(utf8(answers[a].first.text), formatOf(answers[a].first.format));
            const BankText answerFeedback =
                ConvertText(utf8(answers[a].second.text), formatOf(answers[a].second.format));
            // Only the exact words, in any letter case and without surrounding spaces, are
            // replaced; another wording stays as it is. The new words are fixed and do not go
            // through Say, because they become part of the question and not of a message.
            if (trueFalse) {
                // Moodle keeps the words "true" and "false" and shows them in
                // the student's language.
                const QString word = QString::fromStdString(answer.text).trimmed().toLower();
                if (word == u"true") answer.text = "Вярно";
                if (word == u"false") answer.text = "Невярно";
            }
            if (!answer.refusal.empty()) {
                Refuse(q, which + Say(" съдържа ", " holds ") + answer.refusal +
                              Say(", която обикновен текст не може да покаже", ", which plain text cannot show"));
            }
            // An embedded file is enough, even if no <img> shows it. The same in an answer's
            // feedback leads only to a note further down, since a student can choose an answer
            // without it.
            if (!answer.images.empty() || !answers[a].first.files.empty()) {
                Refuse(q, which + Say(" съдържа картина; отговорите в теста са само текст",
                                      " holds a picture; a test's answers are text only"));
            }
            if (!answer.media.empty()) {
                Refuse(q, which + Say(" съдържа звук или видео, което тестът не може да пусне",
                                      " holds a sound or a video, which the test cannot play"));
            }
            noteLinks(q, answer, which);
            if (!answerFeedback.refusal.empty()) {
                Refuse(q, Say("обратната връзка на ", "the feedback of ") + which + Say(" съдържа ", " holds ") +
                              answerFeedback.refusal +
                              Say(", която обикновен текст не може да покаже", ", which plain text cannot show"));
            }
            if (!answerFeedback.images.empty() || !answers[a].second.files.empty()) {
                q.notes.push_back(Say("картината в обратната връзка на ", "the picture in the feedback of ") + which +
                                  Say(" не е пренесена (обяснението показва една картина, тази на общата обратна "
                                      "връзка)",
                                      " is not carried (the explanation shows one picture, the general "
                                  "feedback's)"));
            }
            noteLinks(q, answerFeedback, Say("обратната връзка на ", "the feedback of ") + which);
            bool ok = false;
            const double fraction = fractions[a].trimmed().toDouble(&ok);
            if (!ok) {
                Refuse(q, which + Say(" има дял от точките \"", " has the credit \"") + utf8(fractions[a]) +
                              Say("\", който не е число", "\", which is not a number"));
            }
            q.answers.push_back(BankAnswer{answer.text, ok ? fraction : 0, answerFeedback.text});
        }
        for (std::size_t h = 0; h < hints.size(); ++h) {
            const BankText plain = ConvertText(utf8(hints[h].text), formatOf(hints[h].format));
            if (!plain.refusal.empty()) {
                Refuse(q, Say("подсказка съдържа ", "a hint holds ") + plain.refusal +
                              Say(", която обикновен текст не може да покаже", ", which plain text cannot show"));
            }
            if (!plain.images.empty() || !hints[h].files.empty()) {
                q.notes.push_back(Say("картината в подсказка ", "the picture in hint ") + std::to_string(h + 1) +
                                  Say(" не е пренесена (помощният текст е само текст)",
                                      " is not carried (a help text is text only)"));
            }
            noteLinks(q, plain, Say("подсказка ", "hint ") + std::to_string(h + 1));
            // A hint that is empty after conversion is left out, so positions in q.hints can
            // differ from the hint numbers in the notes, which count the bank's own elements.
            if (!plain.text.empty()) {
                q.hints.push_back(plain.text);
            }
        }
        // A multichoice without <single> counts as having one right answer; only "false" or "0"
        // make it a question with several. A multichoiceset is never oneRight and is marked
        // allOrNothing instead.
        q.oneRight = (type == u"multichoice" && single != u"false" && single != u"0") || trueFalse;
        q.allOrNothing = type == u"multichoiceset";
        if (trueFalse) {
            q.notes.push_back(Say("въпрос вярно/невярно, пренесен като въпрос с отговорите \"Вярно\" и \"Невярно\"",
                                  "a true/false question, carried as a question with the answers \"Вярно\" and "
                              "\"Невярно\""));
        }
        if (!grade.isEmpty()) {
            bool ok = false;
            const double value = grade.toDouble(&ok);
            // Both ends are allowed, so 0 is a valid weight. Text, a negative number or one above
            // 1000 leaves q.weight as BankQuestion sets it and adds a note; an absent or empty
            // grade does the same without a note.
            if (ok && value >= 0 && value <= 1000) {
                q.weight = DecimalText(value);
            } else {
                q.notes.push_back(Say("точките му \"", "its grade \"") + utf8(grade) +
                                  Say("\" не са тежест; получава тежест 1", "\" is not a weight; it gets the weight 1"));
            }
        }
        if (!penalty.isEmpty()) {
            bool ok = false;
            const double value = penalty.toDouble(&ok);
            // Kept only above 0 and up to 1: "0.3333333" stays, while "1.5", "-1" and text become
            // 0 without a note.
            q.penalty = ok && value > 0 && value <= 1 ? value : 0;
        }
        // At most one of the two notes is given: the one on pictures appears only when none of
        // these feedbacks has text, as the first already says that the feedback is lost.
        if (combinedFeedback > 0) {
            q.notes.push_back(
                Say("обратната му връзка за верен, частично верен и грешен отговор не е пренесена (тестът "
                    "няма място за нея)",
                    "its feedback for right, partly right and wrong answers is not carried (the test "
                    "has no place for it)"));
        } else if (combinedPicture) {
            q.notes.push_back(Say("картините на обратната му връзка за верен, частично верен и грешен отговор не са "
                                  "пренесени (тестът няма място за тях)",
                                  "the pictures of its feedback for right, partly right and wrong answers are not "
                                  "carried (the test has no place for them)"));
        }
        if (!tags.empty()) {
            std::string list;
            // The list lacks its last closing quote, which the text after it supplies. For the
            // tags a and b it becomes "a", then "a", "b with the quote still open, and the
            // sentence goes on with the quote and "are not carried".
            for (const std::string& tag : tags) list += (list.empty() ? "\"" : "\", \"") + tag;
            q.notes.push_back((tags.size() == 1 ? Say("етикетът му ", "its tag ") + list + Say("\" не е пренесен", "\" is")
                                                : Say("етикетите му ", "its tags ") + list + Say("\" не са пренесени", "\" are")) +
                              Say(" (тестът няма етикети)", " not carried (a test has no tags)"));
        }
        if (!idnumber.isEmpty()) {
            q.notes.push_back(Say("идентификационният му номер \"", "its ID number \"") + utf8(idnumber) +
                              Say("\" не е пренесен (тестът сам номерира въпросите си)",
                                  "\" is not carried (the test numbers its questions itself)"));
        }
        bank_.questions.push_back(std::move(q));
    }

    // A link keeps its words; where it leads is lost.
    static void noteLinks(BankQuestion& q, const BankText& text, const std::string& where) {
        for (const std::string& link : text.links) {
            // Moodle writes @@PLUGINFILE@@ in place of the address of a file stored with the
            // question. Such a link is reported by file name alone, and any other by its address,
            // shortened to fit one line.
            const bool bankFile = link.find("@@PLUGINFILE@@") != std::string::npos;
            q.notes.push_back(where + Say(" сочи към ", " links to ") +
                              (bankFile ? Say("файла \"", "the file \"") + PictureName(link) + Say("\" от банката", "\" of the bank")
                                        : "\"" + OneLine(link, 100) + "\"") +
                              Say(", който тестът не може да отвори; думите на връзката остават в текста",
                                  ", which the test cannot open; the link's words stay in the text"));
        }
    }

    std::string_view bytes_;
    Bank bank_;
    std::string category_;
    std::string categoryParent_;
    int count_ = 0;
    // Added to the reader's line numbers by line(); it stays 0 while the head is checked and
    // changes with every piece.
    long lineShift_ = 0;
};

}  // namespace

namespace {

// Entities the bank declares as files (<!ENTITY x SYSTEM "...">): never
// fetched, so where the bank uses them nothing stands; each is listed.
std::vector<BankProblem> externalEntities(std::string_view bytes) {
    std::vector<BankProblem> notes;
    // A view of the caller's bytes without a copy, so they must stay alive while this reader is in
    // use; they do, since it is local to this call.
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // A document type declaration can stand only before the root element, so the reading stops at
    // the first start tag and the questions are not parsed a second time. Damage before that tag
    // ends the loop as well; reporting it is left to MoodleReader.
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
        if (xml.tokenType() != QXmlStreamReader::DTD) continue;
        for (const QXmlStreamEntityDeclaration& entity : xml.entityDeclarations()) {
            // With neither a system nor a public identifier the entity is defined by a value
            // inside the file, so nothing external is involved and no note is needed.
            if (entity.systemId().isEmpty() && entity.publicId().isEmpty()) continue;
            // The line is where the reader stands after the whole declaration, so all entities of
            // one declaration get the same line.
            notes.push_back(BankProblem{xml.lineNumber(),
                                        "the bank declares the entity &" + utf8(entity.name().toString()) +
                                            "; as the file \"" + utf8(entity.systemId().toString()) +
                                            "\", which is never read: where the bank uses it, nothing stands"});
        }
    }
    return notes;
}

}  // namespace

// The bytes need to live only for this call. The notes on entities are added after the reader's
// own, and also when the bank came back with errors.
Bank ReadMoodleXml(std::string_view bytes) {
    Bank bank = MoodleReader(bytes).read();
    for (BankProblem& note : externalEntities(bytes)) bank.notes.push_back(std::move(note));
    return bank;
}

}  // namespace kv::authorimport
