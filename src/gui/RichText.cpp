#include "gui/RichText.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QLatin1StringView>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// ----------------------------------------------------------------------------------------------
// Character sets

// Windows-1252 from 0x80 to 0x9F; elsewhere it is Latin-1. The five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 control of the same value, as on
// Windows.
constexpr std::array<char16_t, 32> kCp1252From80 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

char16_t FromCp1252(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) {
        return kCp1252From80[static_cast<std::size_t>(byte - 0x80)];
    }
    return char16_t{byte};
}

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kParagraphSeparator = 0x2029;

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

const unsigned char* Bytes(QByteArrayView bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

constexpr QByteArrayView kUtf8Bom("\xEF\xBB\xBF");

// Where the RTF header starts once white space and a byte-order mark are passed; -1 without one.
qsizetype RtfStart(QByteArrayView bytes) {
    qsizetype i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            ++i;
        } else if (bytes.sliced(i).startsWith(kUtf8Bom)) {
            i += kUtf8Bom.size();
        } else {
            break;
        }
    }
    return bytes.sliced(i).startsWith(QByteArrayView("{\\rtf")) ? i : -1;
}

// Code pages beyond Windows-1252 are decoded by Qt, which knows them through ICU.
class CodePages {
public:
    static bool IsMultiByte(int codePage) {
        switch (codePage) {
            case 932:
            case 936:
            case 949:
            case 950:
            case 1361:
            case 20932:
            case 51949:
            case 54936:
            case 65001:
                return true;
            default:
                return false;
        }
    }

    // Whether the code page can be decoded; the others are read as Windows-1252.
    bool Known(int codePage) { return codePage == 1252 || Decoder(codePage) != nullptr; }

    void Decode(int codePage, QByteArrayView bytes, QString& text) {
        QStringDecoder* decoder = codePage == 1252 ? nullptr : Decoder(codePage);
        if (decoder == nullptr) {
            for (const char byte : bytes) {
                text.append(QChar(FromCp1252(static_cast<unsigned char>(byte))));
            }
            return;
        }
        decoder->resetState();
        QString decoded = decoder->decode(bytes);
        // ICU puts the substitute character where a byte sequence has no meaning.
        decoded.replace(QChar(0x1A), QChar(kReplacement));
        text.append(decoded);
    }

private:
    static std::vector<QByteArray> Names(int codePage) {
        switch (codePage) {
            case 932:
                return {"windows-31j", "Shift_JIS"};
            case 936:
                return {"GBK"};
            case 949:
                return {"windows-949"};
            case 950:
                return {"windows-950", "Big5"};
            case 10000:
                return {"macintosh"};
            case 20866:
                return {"KOI8-R"};
            case 21866:
                return {"KOI8-U"};
            case 54936:
                return {"GB18030"};
            case 65001:
                return {"UTF-8"};
            default:
                break;
        }
        const QByteArray number = QByteArray::number(codePage);
        if (codePage >= 28591 && codePage <= 28606) {
            return {"ISO-8859-" + QByteArray::number(codePage - 28590)};
        }
        if (codePage < 1000) {
            return {"IBM" + number, "cp" + number};
        }
        return {"windows-" + number, "cp" + number};
    }

    QStringDecoder* Decoder(int codePage) {
        auto found = decoders_.find(codePage);
        if (found == decoders_.end()) {
            std::unique_ptr<QStringDecoder> decoder;
            if (codePage > 0) {
                for (const QByteArray& name : Names(codePage)) {
                    auto candidate = std::make_unique<QStringDecoder>(
                        name.constData(), QStringConverter::Flag::Stateless);
                    if (candidate->isValid()) {
                        decoder = std::move(candidate);
                        break;
                    }
                }
            }
            found = decoders_.emplace(codePage, std::move(decoder)).first;
        }
        return found->second.get();
    }

    std::unordered_map<int, std::unique_ptr<QStringDecoder>> decoders_;
};

// The code page a font's \fcharset stands for; 0 for "the document's own" (ANSI, default and
// symbol fonts).
int CharsetCodePage(int charset) {
    switch (charset) {
        case 77:
            return 10000;
        case 128:
            return 932;
        case 129:
            return 949;
        case 130:
            return 1361;
        case 134:
            return 936;
        case 136:
            return 950;
        case 161:
            return 1253;
        case 162:
            return 1254;
        case 163:
            return 1258;
        case 177:
            return 1255;
        case 178:
            return 1256;
        case 186:
            return 1257;
        case 204:
            return 1251;
        case 222:
            return 874;
        case 238:
            return 1250;
        case 254:
            return 437;
        case 255:
            return 850;
        default:
            return 0;
    }
}

// ----------------------------------------------------------------------------------------------
// Long paragraphs in several blocks

// The block format property that marks a block as continuing the paragraph before it. Undo and
// redo restore it with the format.
constexpr int kContinuesParagraph = QTextFormat::UserProperty + 1;

// The user state of a block LoadDocument cut. A block an edit makes starts with the state -1,
// even where it takes the format, and so the mark, of the block it was cut from.
constexpr int kCutOnLoad = 0x0C07;

QTextBlockFormat Continuing(QTextBlockFormat format) {
    format.setProperty(kContinuesParagraph, true);
    return format;
}

// White space after which a line may end: the tab, the line separator and the space separators
// of Unicode but the no-break ones (U+00A0, U+2007, U+202F), listed rather than looked up, as a
// paragraph without any is scanned character by character.
bool IsBreakingSpace(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80) {
        return u == u' ' || u == u'\t';
    }
    return u == 0x1680 || (u >= 0x2000 && u <= 0x200A && u != 0x2007) || u == kLineSeparator ||
           u == 0x205F || u == 0x3000;
}

// The last place in (after, before] where a cut leaves every character whole (a grapheme
// boundary), or `before` itself, moved off a surrogate pair, when a cluster spans all of it. Only
// the characters around `before` are looked at, so that the cost does not grow with the text.
qsizetype CharacterBoundary(QStringView text, qsizetype after, qsizetype before) {
    constexpr qsizetype kContext = 64;
    const qsizetype windowStart = std::max(after, before - kContext);
    const qsizetype windowEnd = std::min(text.size(), before + kContext);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data() + windowStart,
                               windowEnd - windowStart);
    finder.setPosition(before - windowStart);
    const qsizetype boundary =
        finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
    if (boundary > 0) {
        return windowStart + boundary;
    }
    return text[before].isLowSurrogate() && text[before - 1].isHighSurrogate() ? before - 1
                                                                               : before;
}

// Where a paragraph's text is cut into blocks of at most kLongestBlock characters: the start of
// every block but the first. A cut goes after the last white space of the second half of a block
// (where a line may end anyway), and failing that after its last whole character.
std::vector<qsizetype> BlockCuts(QStringView text) {
    std::vector<qsizetype> cuts;
    qsizetype start = 0;
    while (text.size() - start > kLongestBlock) {
        const qsizetype limit = start + kLongestBlock;
        const qsizetype half = start + kLongestBlock / 2;
        qsizetype cut = 0;
        for (qsizetype i = limit; i > half && cut == 0; --i) {
            if (IsBreakingSpace(text[i - 1]) && !IsBreakingSpace(text[i])) {
                cut = i;
            }
        }
        if (cut == 0) {
            cut = CharacterBoundary(text, half, limit);
        }
        cuts.push_back(cut);
        start = cut;
    }
    return cuts;
}

// Inserts a paragraph's text piece by piece, starting a continuing block at each cut.
class BlockCutter {
public:
    BlockCutter(QTextCursor& cursor, QStringView text, qsizetype offset,
                const QTextBlockFormat& continuing)
        : cursor_(cursor), continuing_(continuing), offset_(offset) {
        if (text.size() > kLongestBlock) {
            cuts_ = BlockCuts(text);
        }
    }

    // Inserts text[from, to) of the paragraph, where from and to count from `offset`.
    void Insert(QStringView text, qsizetype from, qsizetype to, const QTextCharFormat& format) {
        while (next_ < cuts_.size() && cuts_[next_] + offset_ < to) {
            const qsizetype cut = cuts_[next_++] + offset_;
            if (cut > from) {
                cursor_.insertText(text.sliced(from, cut - from).toString(), format);
            }
            cursor_.insertBlock(continuing_, format);
            cursor_.block().setUserState(kCutOnLoad);
            from = cut;
        }
        if (to > from) {
            cursor_.insertText(text.sliced(from, to - from).toString(), format);
        }
    }

private:
    QTextCursor& cursor_;
    QTextBlockFormat continuing_;
    qsizetype offset_;
    std::vector<qsizetype> cuts_;
    std::size_t next_ = 0;
};

// ----------------------------------------------------------------------------------------------
// RTF control words

enum class Word : std::uint8_t {
    SkipDestination,
    FontTable,
    ColorTable,
    Paragraph,
    Line,
    Tab,
    Cell,
    Row,
    Symbol,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Hidden,
    Plain,
    Font,
    FontSize,
    Color,
    ParagraphDefaults,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    Unicode,
    UnicodeSkip,
    Binary,
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCodePage,
    DefaultFont,
    FontCharset,
    FontCodePage,
    Red,
    Green,
    Blue,
};

struct WordMeaning {
    Word word;
    char16_t symbol = 0;
};

// Destinations whose content is not text of the document. Fields, \pntext and \listtext are read:
// they hold the text that stands in for what this reader does not understand.
constexpr std::string_view kSkippedDestinations =
    "aftncn aftnsep aftnsepc annotation atnauthor atndate atnicn atnid atnparent atnref "
    "atntime atrfend atrfstart author background bkmkend bkmkstart buptim category "
    "colorschememapping comment company creatim datafield datastore defchp defpap do "
    "doccomm docvar dptxbxtext falt fchars ffdeftext ffentrymcr ffexitmcr ffformat "
    "ffhelptext ffl ffname ffstattext file filetbl fldinst fontemb fontfile footer footerf "
    "footerl footerr footnote formfield ftncn ftnsep ftnsepc g generator gridtbl header "
    "headerf headerl headerr hl hlfr hlinkbase hlloc hlsrc hsv info keywords latentstyles "
    "lchars levelnumbers leveltext lfolevel linkval list listlevel listname listoverride "
    "listoverridetable listpicture liststylename listtable manager mhtmltag nesttableprops "
    "nextfile nonesttables nonshppict objalias objclass objdata objname objsect objtime "
    "oldcprops oldpprops oldsprops oldtprops operator panose password passwordhash pgdsctbl "
    "pgp pgptbl picprop pict pn pnseclvl pntxta pntxtb printim private propname protend "
    "protstart protusertbl pxe revtbl rsidtbl rxe shp shpgrp shpinst shppict shprslt shptxt "
    "sn sp staticval stylesheet subject sv svb tc template themedata title txe ud userprops "
    "wgrffmtfilter windowcaption writereservation writereservhash xe xform xmlattrname "
    "xmlattrvalue xmlclose xmlname xmlnstbl xmlopen";

// The kinds of underline, all read as a plain underline.
constexpr std::string_view kUnderlines =
    "ul uld uldash uldashd uldashdd uldb ulhwave ulldash ulth ulthd ulthdash ulthdashd "
    "ulthdashdd ulthldash ululdbwave ulw ulwave";

// The words of a list separated by single spaces.
std::vector<std::string_view> Words(std::string_view list) {
    std::vector<std::string_view> words;
    while (!list.empty()) {
        const std::size_t space = std::min(list.find(' '), list.size());
        words.push_back(list.substr(0, space));
        list.remove_prefix(std::min(space + 1, list.size()));
    }
    return words;
}

const std::unordered_map<std::string_view, WordMeaning>& ControlWords() {
    static const std::unordered_map<std::string_view, WordMeaning> words = [] {
        std::unordered_map<std::string_view, WordMeaning> table;
        for (const std::string_view name : Words(kSkippedDestinations)) {
            table.emplace(name, WordMeaning{Word::SkipDestination});
        }
        const std::pair<std::string_view, char16_t> symbols[] = {
            {"bullet", 0x2022},    {"emdash", 0x2014},    {"endash", 0x2013},  {"emspace", 0x2003},
            {"enspace", 0x2002},   {"qmspace", 0x2005},   {"lquote", 0x2018},  {"rquote", 0x2019},
            {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"zwj", 0x200D},     {"zwnj", 0x200C},
            {"zwbo", 0x200B},      {"ltrmark", 0x200E},   {"rtlmark", 0x200F},
        };
        for (const auto& [name, symbol] : symbols) {
            table.emplace(name, WordMeaning{Word::Symbol, symbol});
        }
        for (const std::string_view name : Words(kUnderlines)) {
            table.emplace(name, WordMeaning{Word::Underline});
        }
        const std::pair<std::string_view, Word> others[] = {
            {"fonttbl", Word::FontTable},
            {"colortbl", Word::ColorTable},
            {"par", Word::Paragraph},
            {"line", Word::Line},
            {"tab", Word::Tab},
            {"cell", Word::Cell},
            {"nestcell", Word::Cell},
            {"row", Word::Row},
            {"nestrow", Word::Row},
            {"b", Word::Bold},
            {"i", Word::Italic},
            {"ulnone", Word::UnderlineNone},
            {"v", Word::Hidden},
            {"plain", Word::Plain},
            {"f", Word::Font},
            {"fs", Word::FontSize},
            {"cf", Word::Color},
            {"pard", Word::ParagraphDefaults},
            {"ql", Word::AlignLeft},
            {"qc", Word::AlignCenter},
            {"qr", Word::AlignRight},
            {"qj", Word::AlignJustify},
            {"qd", Word::AlignJustify},
            {"u", Word::Unicode},
            {"uc", Word::UnicodeSkip},
            {"bin", Word::Binary},
            {"ansi", Word::Ansi},
            {"mac", Word::Mac},
            {"pc", Word::Pc},
            {"pca", Word::Pca},
            {"ansicpg", Word::AnsiCodePage},
            {"deff", Word::DefaultFont},
            {"fcharset", Word::FontCharset},
            {"cpg", Word::FontCodePage},
            {"red", Word::Red},
            {"green", Word::Green},
            {"blue", Word::Blue},
        };
        for (const auto& [name, word] : others) {
            table.emplace(name, WordMeaning{word});
        }
        return table;
    }();
    return words;
}

// ----------------------------------------------------------------------------------------------
// Reader

enum class Alignment : std::uint8_t { Left, Center, Right, Justify };

enum class Destination : std::uint8_t { Text, FontTable, ColorTable, Skip };

struct CharState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int font = -1;  // a number in the font table; -1 for none
    int halfPoints = 24;
    int color = -1;  // a number in the colour table; -1 for automatic
    bool operator==(const CharState&) const = default;
};

struct CharStateHash {
    std::size_t operator()(const CharState& s) const {
        std::size_t h = static_cast<std::size_t>(static_cast<unsigned>(s.font));
        h = h * 1000003u + static_cast<std::size_t>(static_cast<unsigned>(s.halfPoints));
        h = h * 1000003u + static_cast<std::size_t>(static_cast<unsigned>(s.color));
        return h * 8u + (s.bold ? 4u : 0u) + (s.italic ? 2u : 0u) + (s.underline ? 1u : 0u);
    }
};

// What a group carries: the character and paragraph formats, where its text goes, and the
// \uc count. A closing brace restores the enclosing group's.
struct GroupState {
    CharState chars;
    Alignment alignment = Alignment::Left;
    Destination destination = Destination::Text;
    bool hidden = false;
    int unicodeSkip = 1;
};

struct FontEntry {
    QString family;
    int codePage = 0;  // 0: the document's
};

struct ColorEntry {
    bool automatic = true;
    QRgb rgb = 0;
};

// Limits that keep damaged or hostile files from taking unbounded memory; real documents stay
// far below them.
constexpr std::size_t kMaxGroupDepth = 10000;
constexpr std::size_t kMaxTableEntries = 65536;
constexpr qsizetype kMaxFontNameLength = 256;
constexpr int kMaxParameter = 1000000000;
constexpr int kMaxUnicodeSkip = 255;
constexpr int kMaxHalfPoints = 3276;  // 1638 points
constexpr std::size_t kMaxControlWordLength = 32;

bool IsLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
// Plain characters of a text run: everything printable in ASCII but the three RTF specials.
bool IsPlainText(unsigned char c) {
    return c >= 0x20 && c < 0x7F && c != '\\' && c != '{' && c != '}';
}

// A character format as the document shows it.
struct FormatKey {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int family = -1;  // a number among the kept families; -1 for none (the document's default)
    int halfPoints = 24;
    std::int64_t color = -1;  // an RGB value; -1 for automatic
    bool operator==(const FormatKey&) const = default;
};

struct FormatKeyHash {
    std::size_t operator()(const FormatKey& k) const {
        std::size_t h = static_cast<std::size_t>(static_cast<unsigned>(k.family));
        h = h * 1000003u + static_cast<std::size_t>(static_cast<unsigned>(k.halfPoints));
        h = h * 1000003u + static_cast<std::size_t>(k.color);
        return h * 8u + (k.bold ? 4u : 0u) + (k.italic ? 2u : 0u) + (k.underline ? 1u : 0u);
    }
};

// The distinct character formats a read puts into the document, at most kRtfMaxCharFormats of
// them with at most kRtfMaxFontFamilies families besides the document's default. Both are
// limits for hostile files: Qt finds a format in the document's collection by a hash that sees a
// list of families only as a list, so formats that differ in family alone share one bucket and
// every insertion searches all of them; and each family costs a font match when the text is laid
// out. Formats are kept in the order they first appear; past the limit a format is shown in the
// nearest kept one: its family given up for the default, then its colour, then its size, and
// failing all that the first kept format with its bold, italic and underline, or the very first.
class KeptFormats {
public:
    explicit KeptFormats(QString defaultFamily) : defaultFamily_(std::move(defaultFamily)) {}

    int Index(FormatKey key, const QString& family) {
        key.family = Family(family);
        if (const auto found = kept_.find(key); found != kept_.end()) {
            return found->second;
        }
        if (formats_.size() < static_cast<std::size_t>(kRtfMaxCharFormats)) {
            return Keep(key);
        }
        key.family = -1;
        if (const auto found = kept_.find(key); found != kept_.end()) {
            return found->second;
        }
        key.color = -1;
        if (const auto found = kept_.find(key); found != kept_.end()) {
            return found->second;
        }
        key.halfPoints = 24;
        if (const auto found = kept_.find(key); found != kept_.end()) {
            return found->second;
        }
        const int sameStyle = firstOfStyle_[StyleOf(key)];
        return sameStyle >= 0 ? sameStyle : 0;
    }

    const QTextCharFormat& Format(int index) const {
        return formats_[static_cast<std::size_t>(index)];
    }

private:
    static std::size_t StyleOf(const FormatKey& key) {
        return (key.bold ? 4u : 0u) + (key.italic ? 2u : 0u) + (key.underline ? 1u : 0u);
    }

    // The default family costs nothing beyond the default font, and it is free of the limit so
    // that a document written with the families it kept reads back with all of them: the writer
    // names the default family where the document has none.
    int Family(const QString& family) {
        if (family.isEmpty()) {
            return -1;
        }
        if (const auto found = familyNumbers_.constFind(family); found != familyNumbers_.cend()) {
            return *found;
        }
        const bool isDefault = family == defaultFamily_;
        if (!isDefault && counted_ >= kRtfMaxFontFamilies) {
            return -1;
        }
        counted_ += isDefault ? 0 : 1;
        const auto number = static_cast<int>(families_.size());
        families_.push_back(family);
        familyNumbers_.insert(family, number);
        return number;
    }

    int Keep(const FormatKey& key) {
        QTextCharFormat format;
        if (key.bold) {
            format.setFontWeight(QFont::Bold);
        }
        if (key.italic) {
            format.setFontItalic(true);
        }
        if (key.underline) {
            format.setFontUnderline(true);
        }
        if (key.family >= 0) {
            format.setFontFamilies(QStringList{families_[static_cast<std::size_t>(key.family)]});
        }
        format.setFontPointSize(key.halfPoints / 2.0);
        if (key.color >= 0) {
            format.setForeground(QColor(static_cast<QRgb>(key.color)));
        }
        const auto index = static_cast<int>(formats_.size());
        formats_.push_back(format);
        kept_.emplace(key, index);
        int& sameStyle = firstOfStyle_[StyleOf(key)];
        if (sameStyle < 0) {
            sameStyle = index;
        }
        return index;
    }

    QString defaultFamily_;
    std::vector<QString> families_;
    QHash<QString, int> familyNumbers_;
    int counted_ = 0;  // families but the default
    std::vector<QTextCharFormat> formats_;
    std::unordered_map<FormatKey, int, FormatKeyHash> kept_;
    std::array<int, 8> firstOfStyle_ = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// One pass over the bytes, without recursion: groups are a stack of states, and text gathers
// in runs of one format and paragraphs, which are put into a QTextDocument at the end.
class RtfReader {
public:
    explicit RtfReader(QByteArrayView bytes)
        : data_(Bytes(bytes)), size_(bytes.size()), groups_(1) {}

    void Read() {
        while (pos_ < size_) {
            switch (data_[pos_]) {
                case '{':
                    ++pos_;
                    FlushBytes();
                    OpenGroup();
                    break;
                case '}':
                    ++pos_;
                    FlushBytes();
                    CloseGroup();
                    break;
                case '\\':
                    ReadControl();
                    break;
                case '\r':
                case '\n':
                    ++pos_;
                    break;
                default:
                    ReadText();
                    break;
            }
        }
        FlushBytes();
        Finish();
    }

    // Replaces the document's content with what was read; with `cutLongParagraphs`, paragraphs
    // longer than kLongestBlock are held in several blocks.
    void Fill(QTextDocument& document, bool cutLongParagraphs) const;

private:
    struct Run {
        qsizetype start;  // in text_
        CharState chars;
    };
    struct Paragraph {
        std::size_t runEnd;  // one past its last run in runs_
        Alignment alignment;
        CharState mark;  // the format at the paragraph mark, for an empty paragraph
    };

    GroupState& Top() { return groups_.back(); }
    Destination CurrentDestination() const {
        return skipDepth_ > 0 ? Destination::Skip : groups_.back().destination;
    }
    bool Skipping() const { return CurrentDestination() == Destination::Skip; }
    CharState& Chars() {
        stateChanged_ = true;
        return groups_.back().chars;
    }

    // -- Groups. Past the depth limit, groups are counted but share the deepest state; only a
    // skipped destination among them is still skipped as a whole.
    void OpenGroup() {
        pendingSkip_ = 0;
        groupFresh_ = true;
        if (groups_.size() >= kMaxGroupDepth) {
            ++overflow_;
            return;
        }
        GroupState copy = groups_.back();
        groups_.push_back(copy);
    }

    void CloseGroup() {
        pendingSkip_ = 0;
        groupFresh_ = false;
        if (overflow_ > 0) {
            if (skipDepth_ == overflow_) {
                skipDepth_ = 0;
            }
            --overflow_;
            return;
        }
        if (groups_.size() <= 1) {
            return;  // a closing brace too many
        }
        const Destination closing = groups_.back().destination;
        groups_.pop_back();
        if (groups_.size() == 1) {
            documentClosed_ = true;
        }
        if (closing == Destination::FontTable) {
            EndFontEntry();
        }
        stateChanged_ = true;
    }

    void SetDestination(Destination destination) {
        if (overflow_ > 0) {
            if (destination != Destination::Text && skipDepth_ == 0) {
                skipDepth_ = overflow_;
            }
            return;
        }
        // The document's own group is never a destination; groups after its end may be.
        if (groups_.size() > (documentClosed_ ? 1u : 2u)) {
            Top().destination = destination;
        }
    }

    // -- Tokens

    void ReadText() {
        groupFresh_ = false;
        if (Skipping()) {
            ++pos_;
            while (pos_ < size_ && data_[pos_] != '\\' && data_[pos_] != '{' &&
                   data_[pos_] != '}') {
                ++pos_;
            }
            return;
        }
        const unsigned char c = data_[pos_];
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            ++pos_;  // control characters are not text
            return;
        }
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            ++pos_;
            return;
        }
        if (c == '\t') {
            ++pos_;
            FlushBytes();
            OnChar(u'\t');
        } else if (c >= 0x80) {
            ++pos_;
            OnByte(c);
        } else {
            const qsizetype start = pos_;
            while (pos_ < size_ && IsPlainText(data_[pos_])) {
                ++pos_;
            }
            OnText(start, pos_ - start);
        }
    }

    void ReadControl() {
        const bool fresh = groupFresh_;
        groupFresh_ = false;
        ++pos_;  // the backslash
        if (pos_ >= size_) {
            return;
        }
        const unsigned char c = data_[pos_];
        if (IsLetter(c)) {
            const qsizetype nameStart = pos_;
            while (pos_ < size_ && IsLetter(data_[pos_])) {
                ++pos_;
            }
            const std::string_view name(reinterpret_cast<const char*>(data_ + nameStart),
                                        static_cast<std::size_t>(pos_ - nameStart));
            bool negative = false;
            if (pos_ + 1 < size_ && data_[pos_] == '-' && IsDigit(data_[pos_ + 1])) {
                negative = true;
                ++pos_;
            }
            bool hasParameter = false;
            std::int64_t magnitude = 0;
            while (pos_ < size_ && IsDigit(data_[pos_])) {
                hasParameter = true;
                magnitude =
                    std::min<std::int64_t>(kMaxParameter, magnitude * 10 + (data_[pos_] - '0'));
                ++pos_;
            }
            const int parameter = static_cast<int>(negative ? -magnitude : magnitude);
            if (pos_ < size_ && data_[pos_] == ' ') {
                ++pos_;
            }
            OnWord(name, hasParameter, parameter);
            return;
        }
        ++pos_;
        if (c == '\'') {
            int value = 0;
            int digits = 0;
            while (digits < 2 && pos_ < size_ && HexValue(data_[pos_]) >= 0) {
                value = value * 16 + HexValue(data_[pos_]);
                ++digits;
                ++pos_;
            }
            if (Skipping()) {
                return;
            }
            if (pendingSkip_ > 0) {
                --pendingSkip_;
                return;
            }
            if (digits == 2) {
                OnByte(static_cast<unsigned char>(value));
            }
            return;
        }
        if (Skipping()) {
            return;
        }
        FlushBytes();
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        switch (c) {
            case '\\':
            case '{':
            case '}':
                OnLiteral(static_cast<char>(c));
                break;
            case '~':
                OnChar(0x00A0);
                break;
            case '-':
                OnChar(0x00AD);
                break;
            case '_':
                OnChar(0x2011);
                break;
            case '*':
                if (fresh) {
                    SetDestination(Destination::Skip);
                }
                break;
            case '\r':
            case '\n':
                if (CurrentDestination() == Destination::Text) {
                    EndParagraph();
                }
                break;
            default:
                break;  // \| \: and unknown symbols
        }
    }

    void SkipBinary(bool hasParameter, int count) {
        if (hasParameter && count > 0) {
            pos_ += std::min<qsizetype>(count, size_ - pos_);
        }
    }

    void OnWord(std::string_view name, bool hasParameter, int parameter) {
        if (Skipping()) {
            if (name == "bin") {
                SkipBinary(hasParameter, parameter);
            }
            return;
        }
        FlushBytes();
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            if (name == "bin") {
                SkipBinary(hasParameter, parameter);
            }
            return;
        }
        if (name.size() > kMaxControlWordLength) {
            return;
        }
        const auto& words = ControlWords();
        const auto found = words.find(name);
        if (found == words.end()) {
            return;
        }
        const WordMeaning meaning = found->second;
        const bool on = !hasParameter || parameter != 0;
        const int value = hasParameter ? parameter : 0;

        // Words with the same meaning in every destination.
        switch (meaning.word) {
            case Word::SkipDestination:
                SetDestination(Destination::Skip);
                return;
            case Word::FontTable:
                SetDestination(Destination::FontTable);
                return;
            case Word::ColorTable:
                SetDestination(Destination::ColorTable);
                return;
            case Word::Unicode:
                if (hasParameter) {
                    OnUnicode(parameter);
                }
                return;
            case Word::UnicodeSkip:
                Top().unicodeSkip = std::clamp(hasParameter ? parameter : 1, 0, kMaxUnicodeSkip);
                return;
            case Word::Binary:
                SkipBinary(hasParameter, parameter);
                return;
            default:
                break;
        }

        const Destination destination = CurrentDestination();
        if (destination == Destination::FontTable) {
            switch (meaning.word) {
                case Word::Font:
                    EndFontEntry();
                    fontEntryOpen_ = true;
                    fontEntryNumber_ = value;
                    fontEntry_ = FontEntry{};
                    break;
                case Word::FontCharset:
                    fontEntry_.codePage = CharsetCodePage(value);
                    break;
                case Word::FontCodePage:
                    fontEntry_.codePage = std::max(value, 0);
                    break;
                case Word::Symbol:
                    OnChar(meaning.symbol);
                    break;
                default:
                    break;
            }
            return;
        }
        if (destination == Destination::ColorTable) {
            const int component = std::clamp(value, 0, 255);
            switch (meaning.word) {
                case Word::Red:
                    red_ = component;
                    colorGiven_ = true;
                    break;
                case Word::Green:
                    green_ = component;
                    colorGiven_ = true;
                    break;
                case Word::Blue:
                    blue_ = component;
                    colorGiven_ = true;
                    break;
                default:
                    break;
            }
            return;
        }

        switch (meaning.word) {
            case Word::Paragraph:
            case Word::Row:
                EndParagraph();
                break;
            case Word::Line:
                OnChar(kLineSeparator);
                break;
            case Word::Tab:
                OnChar(u'\t');
                break;
            case Word::Cell:
                if (!Top().hidden) {
                    if (pendingCell_) {
                        BeforeText();
                    }
                    pendingCell_ = true;
                }
                break;
            case Word::Symbol:
                OnChar(meaning.symbol);
                break;
            case Word::Bold:
                Chars().bold = on;
                break;
            case Word::Italic:
                Chars().italic = on;
                break;
            case Word::Underline:
                Chars().underline = on;
                break;
            case Word::UnderlineNone:
                Chars().underline = false;
                break;
            case Word::Hidden:
                Top().hidden = on;
                break;
            case Word::Plain:
                Chars() = CharState{};
                Chars().font = defaultFont_;
                Top().hidden = false;
                break;
            case Word::Font:
                Chars().font = value;
                break;
            case Word::FontSize:
                Chars().halfPoints = value > 0 ? std::min(value, kMaxHalfPoints) : 24;
                break;
            case Word::Color:
                Chars().color =
                    value >= 0 ? std::min(value, static_cast<int>(kMaxTableEntries)) : -1;
                break;
            case Word::ParagraphDefaults:
                SetAlignment(Alignment::Left);
                break;
            case Word::AlignLeft:
                SetAlignment(Alignment::Left);
                break;
            case Word::AlignCenter:
                SetAlignment(Alignment::Center);
                break;
            case Word::AlignRight:
                SetAlignment(Alignment::Right);
                break;
            case Word::AlignJustify:
                SetAlignment(Alignment::Justify);
                break;
            case Word::Ansi:
                documentCodePage_ = 1252;
                break;
            case Word::Mac:
                documentCodePage_ = 10000;
                break;
            case Word::Pc:
                documentCodePage_ = 437;
                break;
            case Word::Pca:
                documentCodePage_ = 850;
                break;
            case Word::AnsiCodePage:
                if (value > 0) {
                    documentCodePage_ = value;
                }
                break;
            case Word::DefaultFont:
                defaultFont_ = value;
                Chars().font = value;
                break;
            default:
                break;
        }
    }

    void SetAlignment(Alignment alignment) {
        Top().alignment = alignment;
        stateChanged_ = true;
    }

    int CurrentCodePage() {
        int codePage = 0;
        if (CurrentDestination() == Destination::FontTable) {
            codePage = fontEntry_.codePage;
        } else {
            const auto font = fonts_.find(groups_.back().chars.font);
            if (font != fonts_.end()) {
                codePage = font->second.codePage;
            }
        }
        if (codePage == 0) {
            codePage = documentCodePage_;
        }
        return codePages_.Known(codePage) ? codePage : 1252;
    }

    // -- Text, by where it goes

    // A byte of the text in the code page in force: 8-bit bytes and \'hh. Bytes are gathered so
    // that multi-byte characters can be decoded whole.
    void OnByte(unsigned char byte) {
        if (Skipping()) {
            return;
        }
        const int codePage = CurrentCodePage();
        if (!pendingBytes_.isEmpty() && codePage != pendingCodePage_) {
            FlushBytes();
        }
        if (codePage == 1252) {
            Deliver(FromCp1252(byte));
            return;
        }
        pendingBytes_.append(static_cast<char>(byte));
        pendingCodePage_ = codePage;
    }

    void FlushBytes() {
        if (pendingBytes_.isEmpty()) {
            return;
        }
        QString decoded;
        codePages_.Decode(pendingCodePage_, pendingBytes_, decoded);
        pendingBytes_.resize(0);
        for (qsizetype i = 0; i < decoded.size(); ++i) {
            const char16_t c = decoded[i].unicode();
            if (IsHighSurrogate(c) && i + 1 < decoded.size() &&
                IsLowSurrogate(decoded[i + 1].unicode())) {
                DeliverPair(c, decoded[i + 1].unicode());
                ++i;
            } else {
                Deliver(c);
            }
        }
    }

    // Plain ASCII characters of the source, data_[start, start + length).
    void OnText(qsizetype start, qsizetype length) {
        if (!pendingBytes_.isEmpty()) {
            // The first may be the trail byte of a double-byte character.
            if (CodePages::IsMultiByte(pendingCodePage_) && data_[start] >= 0x40) {
                pendingBytes_.append(static_cast<char>(data_[start]));
                ++start;
                --length;
            }
            FlushBytes();
        }
        const char* text = reinterpret_cast<const char*>(data_ + start);
        switch (CurrentDestination()) {
            case Destination::Text:
                if (!Top().hidden && length > 0) {
                    BeforeText();
                    OpenRun();
                    text_.append(QLatin1StringView(text, length));
                }
                break;
            case Destination::FontTable:
                for (qsizetype i = 0; i < length; ++i) {
                    OnLiteral(text[i]);
                }
                break;
            case Destination::ColorTable:
                for (qsizetype i = 0; i < length; ++i) {
                    if (text[i] == ';') {
                        EndColor();
                    }
                }
                break;
            case Destination::Skip:
                break;
        }
    }

    // An ASCII character of the source, given literally or escaped.
    void OnLiteral(char c) {
        switch (CurrentDestination()) {
            case Destination::FontTable:
                if (c == ';') {
                    EndFontEntry();
                } else {
                    AddToFontName(static_cast<char16_t>(c));
                }
                break;
            case Destination::ColorTable:
                if (c == ';') {
                    EndColor();
                }
                break;
            default:
                Deliver(static_cast<char16_t>(c));
                break;
        }
    }

    // A character given as such: \u, \tab, \~, a tab of the source, ...
    void OnChar(char16_t c) {
        if (!Skipping()) {
            Deliver(c);
        }
    }

    void OnUnicode(int parameter) {
        int code = parameter < 0 ? parameter + 65536 : parameter;
        if (code < 0 || code > 0xFFFF) {
            code = kReplacement;
        }
        const auto c = static_cast<char16_t>(code);
        pendingSkip_ = Top().unicodeSkip;
        if (CurrentDestination() != Destination::Text || Top().hidden) {
            Deliver(c);
        } else if (IsHighSurrogate(c)) {
            BeforeText();
            pendingHigh_ = c;
        } else if (IsLowSurrogate(c) && pendingHigh_ != 0) {
            const char16_t high = pendingHigh_;
            pendingHigh_ = 0;
            DeliverPair(high, c);
        } else {
            Deliver(c);
        }
    }

    void Deliver(char16_t c) {
        switch (CurrentDestination()) {
            case Destination::Text:
                Emit(c);
                break;
            case Destination::FontTable:
                AddToFontName(c);
                break;
            default:
                break;
        }
    }

    void DeliverPair(char16_t high, char16_t low) {
        if (CurrentDestination() == Destination::Text && !Top().hidden) {
            BeforeText();
            OpenRun();
            text_.append(QChar(high));
            text_.append(QChar(low));
        }
    }

    // A character into the document's text. Characters that QTextDocument takes for block or
    // frame boundaries are turned into what they mean here, or dropped.
    void Emit(char16_t c) {
        if (Top().hidden) {
            return;
        }
        switch (c) {
            case u'\n':
            case u'\r':
            case kParagraphSeparator:
                EndParagraph();
                return;
            case 0x0B:
                c = kLineSeparator;
                break;
            case 0x00:
            case 0xFDD0:
            case 0xFDD1:
                return;
            default:
                if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
                    c = kReplacement;
                }
                break;
        }
        BeforeText();
        OpenRun();
        text_.append(QChar(c));
    }

    // What text waits for: a lone high surrogate becomes U+FFFD, a table cell ended before is
    // separated by a tab.
    void BeforeText() {
        if (pendingHigh_ != 0) {
            pendingHigh_ = 0;
            OpenRun();
            text_.append(QChar(kReplacement));
        }
        if (pendingCell_) {
            pendingCell_ = false;
            OpenRun();
            text_.append(QChar(u'\t'));
        }
    }

    void OpenRun() {
        const GroupState& group = groups_.back();
        if (!runOpen_ || (stateChanged_ && !(runs_.back().chars == group.chars))) {
            runs_.push_back(Run{text_.size(), group.chars});
            runOpen_ = true;
        }
        stateChanged_ = false;
        lastAlignment_ = group.alignment;
    }

    void EndParagraph() {
        if (Top().hidden) {
            return;
        }
        pendingCell_ = false;
        if (pendingHigh_ != 0) {
            BeforeText();
        }
        paragraphs_.push_back(Paragraph{runs_.size(), Top().alignment, Top().chars});
        runOpen_ = false;
    }

    // Text after the last paragraph mark is a last paragraph; a file whose last paragraph mark
    // is followed by nothing ends with that paragraph, as word processors write it.
    void Finish() {
        pendingCell_ = false;
        if (pendingHigh_ != 0) {
            BeforeText();
        }
        if (runOpen_) {
            paragraphs_.push_back(Paragraph{runs_.size(), lastAlignment_, runs_.back().chars});
            runOpen_ = false;
        } else if (paragraphs_.empty()) {
            paragraphs_.push_back(Paragraph{0, Alignment::Left, groups_.front().chars});
        }
    }

    // -- Tables

    // Control characters never belong to a font's name.
    void AddToFontName(char16_t c) {
        if (c < 0x20 || c == 0x7F) {
            return;
        }
        if (fontEntryOpen_ && fontEntry_.family.size() < kMaxFontNameLength) {
            fontEntry_.family.append(QChar(c));
        }
    }

    void EndFontEntry() {
        if (!fontEntryOpen_) {
            return;
        }
        fontEntryOpen_ = false;
        fontEntry_.family = fontEntry_.family.trimmed();
        if (fonts_.size() < kMaxTableEntries || fonts_.count(fontEntryNumber_) > 0) {
            fonts_[fontEntryNumber_] = fontEntry_;
        }
    }

    void EndColor() {
        if (colors_.size() < kMaxTableEntries) {
            colors_.push_back(
                ColorEntry{!colorGiven_, colorGiven_ ? qRgb(red_, green_, blue_) : QRgb{0}});
        }
        colorGiven_ = false;
        red_ = green_ = blue_ = 0;
    }

    // The format of a character and its family's name, from the tables.
    std::pair<FormatKey, QString> KeyOf(const CharState& chars) const {
        FormatKey key;
        key.bold = chars.bold;
        key.italic = chars.italic;
        key.underline = chars.underline;
        key.halfPoints = chars.halfPoints;
        if (chars.color >= 0 && static_cast<std::size_t>(chars.color) < colors_.size()) {
            const ColorEntry& color = colors_[static_cast<std::size_t>(chars.color)];
            if (!color.automatic) {
                key.color = static_cast<std::int64_t>(color.rgb & 0xFFFFFFu);
            }
        }
        const auto font = fonts_.find(chars.font);
        return {key, font != fonts_.end() ? font->second.family : QString()};
    }

    static QTextBlockFormat BlockFormat(Alignment alignment) {
        QTextBlockFormat format;
        switch (alignment) {
            case Alignment::Left:
                break;
            case Alignment::Center:
                format.setAlignment(Qt::AlignHCenter);
                break;
            case Alignment::Right:
                format.setAlignment(Qt::AlignRight);
                break;
            case Alignment::Justify:
                format.setAlignment(Qt::AlignJustify);
                break;
        }
        return format;
    }

    const unsigned char* data_;
    qsizetype size_;
    qsizetype pos_ = 0;

    std::vector<GroupState> groups_;  // [0] is outside every group
    qsizetype overflow_ = 0;          // groups open beyond the depth limit
    qsizetype skipDepth_ = 0;         // the overflow group being skipped, if any
    bool groupFresh_ = false;         // nothing read yet in the group just opened
    bool documentClosed_ = false;     // the group that began with {\rtf has ended
    bool stateChanged_ = true;
    int pendingSkip_ = 0;  // fallback units still to skip after \u
    char16_t pendingHigh_ = 0;
    bool pendingCell_ = false;

    int documentCodePage_ = 1252;
    int defaultFont_ = -1;
    CodePages codePages_;
    QByteArray pendingBytes_;
    int pendingCodePage_ = 1252;

    std::unordered_map<int, FontEntry> fonts_;
    bool fontEntryOpen_ = false;
    int fontEntryNumber_ = 0;
    FontEntry fontEntry_;

    std::vector<ColorEntry> colors_;
    bool colorGiven_ = false;
    int red_ = 0;
    int green_ = 0;
    int blue_ = 0;

    QString text_;
    std::vector<Run> runs_;
    std::vector<Paragraph> paragraphs_;
    bool runOpen_ = false;
    Alignment lastAlignment_ = Alignment::Left;
};

void RtfReader::Fill(QTextDocument& document, bool cutLongParagraphs) const {
    KeptFormats kept(document.defaultFont().family());
    std::unordered_map<CharState, int, CharStateHash> indexes;
    const auto indexOf = [&](const CharState& chars) {
        auto found = indexes.find(chars);
        if (found == indexes.end()) {
            const auto [key, family] = KeyOf(chars);
            found = indexes.emplace(chars, kept.Index(key, family)).first;
        }
        return found->second;
    };

    const bool undoRedo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    // Cleared within the edit, so that Qt takes the whole document for new and lays it out in
    // steps between events rather than all at once.
    document.clear();
    std::size_t run = 0;
    for (std::size_t p = 0; p < paragraphs_.size(); ++p) {
        const Paragraph& paragraph = paragraphs_[p];
        const CharState& mark = run < paragraph.runEnd ? runs_[run].chars : paragraph.mark;
        const QTextBlockFormat blockFormat = BlockFormat(paragraph.alignment);
        if (p == 0) {
            cursor.setBlockFormat(blockFormat);
            cursor.setBlockCharFormat(kept.Format(indexOf(mark)));
        } else {
            cursor.insertBlock(blockFormat, kept.Format(indexOf(mark)));
        }
        const qsizetype textStart = run < paragraph.runEnd ? runs_[run].start : 0;
        const qsizetype textEnd =
            paragraph.runEnd < runs_.size() ? runs_[paragraph.runEnd].start : text_.size();
        BlockCutter cutter(cursor,
                           cutLongParagraphs && run < paragraph.runEnd
                               ? QStringView(text_).sliced(textStart, textEnd - textStart)
                               : QStringView(),
                           textStart, Continuing(blockFormat));
        // Runs that come out in one format go in as one piece. Past kRtfMaxRunsPerParagraph
        // pieces the rest of the paragraph stays in the last format: Qt lays out a word that does
        // not fit a line once for each line, so a long word of many runs costs the square of
        // their number.
        int format = -1;
        int pieces = 0;
        qsizetype pieceStart = 0;
        for (; run < paragraph.runEnd; ++run) {
            const qsizetype start = runs_[run].start;
            const int index = indexOf(runs_[run].chars);
            if (index != format && pieces < kRtfMaxRunsPerParagraph) {
                if (format >= 0) {
                    cutter.Insert(text_, pieceStart, start, kept.Format(format));
                }
                format = index;
                pieceStart = start;
                ++pieces;
            }
        }
        if (format >= 0) {
            cutter.Insert(text_, pieceStart, textEnd, kept.Format(format));
        }
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undoRedo);
    document.setModified(false);
}

// ----------------------------------------------------------------------------------------------
// Writer

// How a character looks, with everything the RTF body says of it.
struct Look {
    int font = 0;
    int halfPoints = 24;
    int color = 0;  // 0: automatic
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const Look&) const = default;
};

// A stand-in for readers that do not know \u: the base letter of an accented Latin letter, plain
// quotes and dashes, '?' for the rest.
char UnicodeFallback(char16_t c) {
    switch (c) {
        case 0x2018:
        case 0x2019:
        case 0x201A:
        case 0x2032:
            return '\'';
        case 0x201C:
        case 0x201D:
        case 0x201E:
        case 0x2033:
            return '"';
        case 0x2010:
        case 0x2012:
        case 0x2013:
        case 0x2014:
        case 0x2212:
            return '-';
        default:
            break;
    }
    const QString decomposition = QChar(c).decomposition();
    if (!decomposition.isEmpty()) {
        const char16_t base = decomposition[0].unicode();
        if ((base >= 'a' && base <= 'z') || (base >= 'A' && base <= 'Z')) {
            return static_cast<char>(base);
        }
    }
    return '?';
}

class RtfWriter {
public:
    explicit RtfWriter(const QTextDocument& document) : document_(document) {}

    QByteArray Write() {
        const QFont defaultFont = document_.defaultFont();
        FontNumber(defaultFont);  // \f0, the default font
        for (QTextBlock block = document_.begin(); block.isValid();) {
            block = WriteParagraph(block);
        }

        QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl";
        for (std::size_t i = 0; i < fonts_.size(); ++i) {
            rtf += "\r\n{\\f" + QByteArray::number(static_cast<qulonglong>(i)) + '\\' +
                   fonts_[i].kind + ' ' + FontName(fonts_[i].family) + ";}";
        }
        rtf += "}\r\n{\\colortbl;";
        for (std::size_t i = 0; i < colors_.size(); ++i) {
            const QRgb rgb = colors_[i];
            rtf += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" +
                   QByteArray::number(qGreen(rgb)) + "\\blue" + QByteArray::number(qBlue(rgb)) +
                   ';';
            if (i % 3 == 2) {
                rtf += "\r\n";
            }
        }
        rtf += "}\r\n{\\*\\generator BandBending;}\r\n";
        rtf += body_;
        rtf += "}\r\n";
        return rtf;
    }

private:
    struct Font {
        QString family;
        const char* kind;
    };

    static const char* FamilyKind(QFont::StyleHint hint) {
        switch (hint) {
            case QFont::Serif:
                return "froman";
            case QFont::SansSerif:
                return "fswiss";
            case QFont::TypeWriter:
            case QFont::Monospace:
                return "fmodern";
            case QFont::Cursive:
                return "fscript";
            case QFont::Decorative:
            case QFont::Fantasy:
                return "fdecor";
            default:
                return "fnil";
        }
    }

    int FontNumber(const QFont& font) {
        const QString family = font.family();
        const auto found = fontNumbers_.constFind(family);
        if (found != fontNumbers_.constEnd()) {
            return *found;
        }
        const auto number = static_cast<int>(fonts_.size());
        fonts_.push_back(Font{family, FamilyKind(font.styleHint())});
        fontNumbers_.insert(family, number);
        return number;
    }

    int ColorNumber(QRgb rgb) {
        const auto found = colorNumbers_.constFind(rgb);
        if (found != colorNumbers_.constEnd()) {
            return *found;
        }
        colors_.push_back(rgb);
        const auto number = static_cast<int>(colors_.size());
        colorNumbers_.insert(rgb, number);
        return number;
    }

    // A font name in the font table: no semicolon, specials escaped, the rest as \u.
    static QByteArray FontName(const QString& family) {
        QByteArray name;
        for (const QChar ch : family) {
            const char16_t c = ch.unicode();
            if (c == '\\' || c == '{' || c == '}') {
                name += '\\';
                name += static_cast<char>(c);
            } else if (c >= 0x20 && c < 0x7F && c != ';') {
                name += static_cast<char>(c);
            } else if (c >= 0x80) {
                name +=
                    "\\u" + QByteArray::number(static_cast<std::int16_t>(c)) + UnicodeFallback(c);
            }
        }
        return name;
    }

    Look LookOf(const QTextCharFormat& format) {
        const QFont font = format.font().resolve(document_.defaultFont());
        Look look;
        look.font = FontNumber(font);
        double points = font.pointSizeF();
        if (points <= 0) {
            // Pixels at the 96 per inch that desktop screens are taken to have.
            points = font.pixelSize() > 0 ? font.pixelSize() * 0.75 : 12.0;
        }
        look.halfPoints = static_cast<int>(std::clamp(std::lround(points * 2), 1L, 3276L));
        look.bold = font.weight() > QFont::Medium;
        look.italic = font.italic();
        look.underline = font.underline();
        const QBrush foreground = format.foreground();
        if (foreground.style() != Qt::NoBrush) {
            look.color = ColorNumber(foreground.color().rgb() | 0xFF000000u);
        }
        return look;
    }

    // Fragments share formats, which the document numbers.
    std::optional<Look> FragmentLook(const QTextFragment& fragment) {
        const int index = fragment.charFormatIndex();
        auto found = looks_.find(index);
        if (found == looks_.end()) {
            const QTextCharFormat format = fragment.charFormat();
            found = looks_
                        .emplace(index, format.isImageFormat() ? std::nullopt
                                                               : std::optional(LookOf(format)))
                        .first;
        }
        return found->second;
    }

    // Writes the paragraph that starts with the block, with the blocks that continue it, and
    // returns the block after them.
    QTextBlock WriteParagraph(const QTextBlock& first) {
        Control("pard");
        const Qt::Alignment alignment = first.blockFormat().alignment();
        if (alignment & Qt::AlignHCenter) {
            Control("qc");
        } else if (alignment & Qt::AlignJustify) {
            Control("qj");
        } else if (alignment & Qt::AlignRight) {
            Control("qr");
        }
        bool empty = true;
        QTextBlock block = first;
        do {
            empty = !WriteFragments(block) && empty;
            block = block.next();
        } while (ContinuesParagraph(block));
        if (empty) {
            // The paragraph mark keeps the format of an empty line.
            SetLook(LookOf(first.charFormat()));
        }
        Control("par");
        NewLine();
        return block;
    }

    // Writes the text of the block; false when it has none.
    bool WriteFragments(const QTextBlock& block) {
        bool written = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) {
                continue;
            }
            const std::optional<Look> look = FragmentLook(fragment);
            if (!look) {
                continue;  // an image
            }
            const QString text = fragment.text();
            if (text.isEmpty()) {
                continue;
            }
            SetLook(*look);
            for (const QChar c : text) {
                WriteChar(c.unicode());
            }
            written = true;
        }
        return written;
    }

    void SetLook(const Look& look) {
        if (look.font != look_.font) {
            Control("f", look.font);
        }
        if (look.halfPoints != look_.halfPoints) {
            Control("fs", look.halfPoints);
        }
        if (look.color != look_.color) {
            Control("cf", look.color);
        }
        if (look.bold != look_.bold) {
            look.bold ? Control("b") : Control("b", 0);
        }
        if (look.italic != look_.italic) {
            look.italic ? Control("i") : Control("i", 0);
        }
        if (look.underline != look_.underline) {
            look.underline ? Control("ul") : Control("ulnone");
        }
        look_ = look;
    }

    void WriteChar(char16_t c) {
        switch (c) {
            case u'\\':
            case u'{':
            case u'}':
                Symbol(static_cast<char>(c));
                return;
            case u'\t':
                Control("tab");
                return;
            case kLineSeparator:
                Control("line");
                return;
            case 0x00A0:
                Symbol('~');
                return;
            case 0x00AD:
                Symbol('-');
                return;
            case 0x2011:
                Symbol('_');
                return;
            default:
                break;
        }
        if (c >= 0x20 && c < 0x7F) {
            Literal(static_cast<char>(c));
            return;
        }
        // \uN takes a signed 16-bit N; the fallback follows at once and must not read as more
        // digits of N.
        Control("u", static_cast<std::int16_t>(c));
        body_ += UnicodeFallback(c);
        column_ += 1;
        delimit_ = false;
    }

    void BreakLineIfLong(bool goodPlace) {
        if (column_ >= 200 || (goodPlace && column_ >= 80)) {
            NewLine();
        }
    }

    void Control(const char* word, std::optional<int> parameter = std::nullopt) {
        BreakLineIfLong(true);
        body_ += '\\';
        body_ += word;
        column_ += 1 + static_cast<int>(std::char_traits<char>::length(word));
        if (parameter) {
            const QByteArray number = QByteArray::number(*parameter);
            body_ += number;
            column_ += static_cast<int>(number.size());
        }
        delimit_ = true;
    }

    void Symbol(char c) {
        BreakLineIfLong(true);
        body_ += '\\';
        body_ += c;
        column_ += 2;
        delimit_ = false;
    }

    void Literal(char c) {
        if (delimit_) {
            body_ += ' ';
            column_ += 1;
            delimit_ = false;
        }
        BreakLineIfLong(!body_.isEmpty() && body_.back() == ' ');
        body_ += c;
        column_ += 1;
    }

    void NewLine() {
        body_ += "\r\n";
        column_ = 0;
        delimit_ = false;
    }

    const QTextDocument& document_;
    std::vector<Font> fonts_;
    QHash<QString, int> fontNumbers_;
    std::vector<QRgb> colors_;  // \cf1 onwards
    QHash<QRgb, int> colorNumbers_;
    std::unordered_map<int, std::optional<Look>> looks_;  // by format index
    QByteArray body_;
    Look look_;  // as \plain leaves it: \f0 (the default font), 12 points, automatic colour
    int column_ = 0;
    bool delimit_ = false;  // a control word was written last, and text needs a space first
};

}  // namespace

bool LooksLikeRtf(QByteArrayView bytes) {
    return RtfStart(bytes) >= 0;
}

QString DecodePlainText(QByteArrayView bytes) {
    const bool bom = bytes.startsWith(kUtf8Bom);
    const QByteArrayView body = bom ? bytes.sliced(kUtf8Bom.size()) : bytes;
    // Qt's decoder is strict: overlong forms, encoded surrogates, code points beyond U+10FFFF
    // and a sequence cut short at the end are errors.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(body);
    if (!bom && utf8.hasError()) {
        decoded.resize(body.size());
        const unsigned char* from = Bytes(body);
        QChar* to = decoded.data();
        for (qsizetype i = 0; i < body.size(); ++i) {
            to[i] = QChar(FromCp1252(from[i]));
        }
    }
    // One line end, and nothing else that QTextDocument would take for a block boundary. The
    // text only shrinks, so it is rewritten in place.
    QChar* text = decoded.data();
    const qsizetype size = decoded.size();
    qsizetype length = 0;
    for (qsizetype i = 0; i < size; ++i) {
        char16_t c = text[i].unicode();
        if (c == u'\r') {
            c = u'\n';
            if (i + 1 < size && text[i + 1] == u'\n') {
                ++i;
            }
        } else if (c == 0xFDD0 || c == 0xFDD1) {
            c = kReplacement;
        }
        text[length++] = QChar(c);
    }
    decoded.truncate(length);
    return decoded;
}

bool ReadRtf(QByteArrayView bytes, QTextDocument& document) {
    const qsizetype start = RtfStart(bytes);
    if (start < 0) {
        return false;
    }
    RtfReader reader(bytes.sliced(start));
    reader.Read();
    reader.Fill(document, false);
    return true;
}

QByteArray WriteRtf(const QTextDocument& document) {
    return RtfWriter(document).Write();
}

bool ContinuesParagraph(const QTextBlock& block) {
    return block.isValid() && block.previous().isValid() &&
           block.blockFormat().boolProperty(kContinuesParagraph);
}

QStringList ParagraphTexts(const QTextDocument& document) {
    QStringList paragraphs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (ContinuesParagraph(block)) {
            paragraphs.back() += block.text();
        } else {
            paragraphs << block.text();
        }
    }
    return paragraphs;
}

void JoinParagraphs(QTextDocument& document) {
    // From the end, so that the positions of the blocks still to join stay as they are.
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock block = document.lastBlock(); block.isValid();) {
        const QTextBlock previous = block.previous();
        if (ContinuesParagraph(block)) {
            cursor.setPosition(block.position());
            cursor.deletePreviousChar();
        }
        block = previous;
    }
    cursor.endEditBlock();
}

void EndContinuations(QTextDocument& document, int from, int to) {
    QTextCursor cursor(&document);
    bool editing = false;
    for (QTextBlock block = document.findBlock(from).next();
         block.isValid() && block.position() <= to; block = block.next()) {
        if (block.userState() == kCutOnLoad ||
            !block.blockFormat().hasProperty(kContinuesParagraph)) {
            continue;
        }
        if (!editing) {
            cursor.joinPreviousEditBlock();
            editing = true;
        }
        QTextBlockFormat format = block.blockFormat();
        format.clearProperty(kContinuesParagraph);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    if (editing) {
        cursor.endEditBlock();
    }
}

QTextCharFormat PlainTextFormat() {
    QTextCharFormat format;
    format.setFontFamilies(QStringList{QStringLiteral("Liberation Mono")});
    format.setFontStyleHint(QFont::Monospace);
    format.setFontFixedPitch(true);
    return format;
}

bool LoadDocument(QByteArrayView bytes, QTextDocument& document) {
    if (LooksLikeRtf(bytes)) {
        RtfReader reader(bytes.sliced(RtfStart(bytes)));
        reader.Read();
        reader.Fill(document, true);
        return true;
    }
    const QString text = DecodePlainText(bytes);
    const QTextCharFormat format = PlainTextFormat();
    const QTextBlockFormat plain;
    const bool undoRedo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    document.clear();  // within the edit: see RtfReader::Fill
    cursor.setBlockCharFormat(format);
    // Line by line, as QTextDocument::setPlainText reads it: a line ends at a line feed or a
    // paragraph separator.
    qsizetype lineStart = 0;
    for (;;) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < text.size() && text[lineEnd] != u'\n' &&
               text[lineEnd] != QChar(kParagraphSeparator)) {
            ++lineEnd;
        }
        BlockCutter(cursor, QStringView(text).sliced(lineStart, lineEnd - lineStart), lineStart,
                    Continuing(plain))
            .Insert(text, lineStart, lineEnd, format);
        if (lineEnd == text.size()) {
            break;
        }
        cursor.insertBlock(plain, format);
        lineStart = lineEnd + 1;
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undoRedo);
    document.setModified(false);
    return true;
}
