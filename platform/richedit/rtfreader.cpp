// Reads an RTF document into a QTextDocument: text, character and paragraph formats, lists,
// tables, links, pictures and embedded objects.
#include "rtfreader.h"

#include "codepages.h"
#include "fontnames.h"
#include "listmarkers.h"
#include "picturedecoder.h"
#include "richtextproperties.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velkora::richedit {

namespace {

// Whether the control word is the literal: its length is known when compiled (comparing with a
// QByteArrayView of a literal measures the literal each time, and every control word meets
// dozens of these).
template <size_t N>
bool is(QByteArrayView word, const char (&literal)[N])
{
    // Compares the length first and the bytes only when it matches, so a word such as "bin"
    // checked against "b" is rejected without calling memcmp. N - 1 leaves out the literal's
    // terminating zero.
    return word.size() == qsizetype(N - 1) && std::memcmp(word.data(), literal, N - 1) == 0;
}

} // namespace

namespace {

// Where the text of a group goes.
enum class Destination {
    Normal,      // the body
    Skip,        // ignored, with everything inside it
    // The name bytes of each font entry gather in m_fontNameBytes, and an unescaped ';' closes one
    // entry's name.
    FontTable,
    FontAlternate, // {\*\fname …} or {\*\falt …} inside a font's entry
    // Each ';' closes one colour entry, built from the \red, \green and \blue words read since the
    // last one.
    ColorTable,
    // Hex digits pair up into m_picture's bytes, and the picture control words fill in its kind
    // and sizes.
    Picture,
    ObjectData,  // \objdata: kept as part of the object's head
    Object,      // the \object group around data and result
    // The text is gathered into m_fieldInstruction (at most 4096 characters) and read as a
    // HYPERLINK when the group closes.
    FieldInstruction,
    ListTable,
    ListLevel,
    ListLevelText,
    ListOverrideTable,
    ListOverride,
    ParagraphNumbering, // {\*\pn …}
    NumberingText,      // {\pntxtb …} / {\pntxta …}
    ShownNumber,        // {\pntext …}: the number or bullet as the writer showed it
};

// The character format of a group. Each new group starts as a copy of it, so a closing brace
// brings back the outer format. appendText compares it field by field to decide where one run of
// text ends.
struct CharState
{
    // -1 means no \f was seen; charFormat and currentCodePage then use m_defaultFont.
    int font = -1;
    // Half-points, as \fs gives them: 24 is 12 pt.
    int halfPoints = 24;
    bool bold = false, italic = false, strike = false, caps = false, hidden = false;
    int underline = 0; // QTextCharFormat::UnderlineStyle + 1, 0 for none
    int vertical = 0;  // 1 super, 2 sub
    int raise = 0;     // half-points, \up positive, \dn negative
    // Indices into m_colors. Index 0, an index out of range or an invalid entry means no colour is
    // set.
    int foreground = 0, background = 0;
    bool highlight = false;
    int language = 0;
    QString href;
};

// The paragraph format of a group. Lengths are in twips as the RTF gives them, and blockFormat
// converts them.
struct ParaState
{
    Qt::Alignment alignment = Qt::AlignLeft;
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0;
    // With \slmult1, sl is a multiple of single spacing with 240 as one line; without it, sl is a
    // height in twips.
    bool slMult = false;
    QList<QTextOption::Tab> tabs;
    // Applies only to the next \tx or \tb. That word then resets it to a left tab.
    QTextOption::TabType nextTabType = QTextOption::LeftTab;
    bool inTable = false;
    // The table depth asked for. enterTables opens or closes tables until this many are open.
    int nesting = 0; // \itap
    int shading = 0; // colour index of \cbpat
    // Numbering: the control's \pn form and Word's \ls form.
    int pnStyle = 0; // QTextListFormat::Style, 0 for none
    bool pnContinue = false; // \pnlvlcont: indented like the list, but no item
    int pnLevel = 0;
    int pnStart = 1;
    int ls = 0;
    int ilvl = 0;
    bool pageBreakBefore = false;
};

// The picture being read. nibble holds a first hex digit still waiting for its second; -1 means
// none.
struct PictureState
{
    PictureSource source;
    bool haveKind = false;
    int nibble = -1;
    // Set once the bytes pass MaxPictureBytes. Its bytes are then cleared and any further data is
    // ignored.
    bool tooLarge = false;
};

// The state of one open group. groupStart pushes a copy of the enclosing group's state and
// groupEnd pops it.
struct GroupState
{
    Destination destination = Destination::Normal;
    CharState chr;
    ParaState para;
    int uc = 1;
    // Checked first by currentCodePage, before the font's code page and the document's.
    int codePage = 0; // 0: the document's
    bool deep = false; // beyond MaxGroupDepth
};

// An entry of the font table, keyed by its \f number in m_fonts.
struct Font
{
    QString name;
    // This alternate and nameGiven are passed to fontFamilyFor, and charFormat keeps them as
    // properties.
    QString alternate; // the name without the code page's tag ({\*\fname}), else {\*\falt}
    bool nameGiven = false; // the alternate came from \fname, which \falt does not replace
    int codePage = 0;
};

// One level of a Word list definition. nfc selects the style through styleForNfc.
struct ListLevelDef
{
    int nfc = 0; // \levelnfc
    int start = 1;
};

// One open table, innermost last in m_tables. row and column say where the next content goes. The
// two flags defer moving into a new row or cell until content actually arrives.
struct TableContext
{
    QTextTable *table = nullptr;
    int row = 0;
    int column = 0;
    bool rowEnded = false;    // the next content starts a new row
    bool cellPending = false; // the next content starts cell `column`
};

// Maps \levelnfc values 0 to 4 to Qt's numbered styles. Any other value gives a disc bullet.
QTextListFormat::Style styleForNfc(int nfc)
{
    switch (nfc) {
    case 0: return QTextListFormat::ListDecimal;
    case 1: return QTextListFormat::ListUpperRoman;
    case 2: return QTextListFormat::ListLowerRoman;
    case 3: return QTextListFormat::ListUpperAlpha;
    case 4: return QTextListFormat::ListLowerAlpha;
    default: return QTextListFormat::ListDisc;
    }
}

// True only for these nine code pages. run keeps their bytes off its ASCII shortcut and sends them
// byte by byte through textByte and the decoder.
bool isDoubleByteCodePage(int cp)
{
    return cp == 932 || cp == 936 || cp == 949 || cp == 950 || cp == 1361 || cp == 10001 || cp == 10002
           || cp == 10003 || cp == 10008;
}

// Reads the input in a single pass. A stack of GroupState follows the braces, and bytes are
// decoded by code page into runs of one character format, which go into the document through
// m_cursor or into m_plain. Tables, lists, pictures and header tables are kept as members because
// they outlive the group that sets them up.
class Reader
{
public:
    // Builds a document. run clears it before reading.
    Reader(QByteArrayView input, QTextDocument *document, QStringList *warnings)
        : m_in(input), m_doc(document), m_warnings(warnings), m_cursor(document)
    {
    }
    // Text alone: the characters a reader sees, a line break after each paragraph and each table
    // cell; no document is built, nothing is decoded of pictures.
    Reader(QByteArrayView input, QString *text) : m_in(input), m_doc(nullptr), m_warnings(nullptr), m_plain(text) {}

    // Reads the whole input and, with a document, finishes it: the last paragraph's format, open
    // tables closed, undo enabled again and the modified flag cleared.
    void run();

private:
    // Input.
    bool atEnd() const { return m_pos >= m_in.size(); }
    char peek() const { return m_in[m_pos]; }

    void groupStart();
    void groupEnd();
    void controlWord(QByteArrayView word, bool hasParam, int param);
    void controlSymbol(char symbol);
    void textByte(char byte);
    void hexByte(unsigned char byte);
    void binary(qint64 length);
    bool skipping(); // consumes one unit of a \uN fallback; true while skipping

    // Destinations.
    GroupState &state() { return m_stack.back(); }
    // Changes only the innermost group, so the destination ends with that group's closing brace.
    void setDestination(Destination d) { state().destination = d; }
    bool inBody() const { return m_stack.back().destination == Destination::Normal; }

    // Text.
    int currentCodePage() const;
    void appendByte(char byte);
    void appendText(QStringView text);
    void appendChar(char16_t c) { appendText(QStringView(&c, 1)); }
    void flushBytes();
    void flushRun();
    QTextCharFormat charFormat(const CharState &c) const;
    void endParagraph(bool cellEnd = false);
    QTextBlockFormat blockFormat(const ParaState &p) const;
    void applyList(const ParaState &p);
    void enterTables();
    void closeTablesTo(int depth);
    void endCell();
    void endRow();

    // Tables of the header.
    void fontTableText();
    void flushFontName();
    void colorTableWord(QByteArrayView word, int param);

    // Pictures and objects.
    void pictureWord(QByteArrayView word, bool hasParam, int param);
    void finishPicture();
    void insertImage(const PictureSource &source);
    int m_footnoteDepth = -1; // the group of the footnote being read, -1 outside one

    // Keeps at most 100 warnings. When reading text alone m_warnings is null and every warning is
    // dropped.
    void warn(const QString &w)
    {
        if (m_warnings && m_warnings->size() < 100)
            m_warnings->append(w);
    }

    QByteArrayView m_in;
    // The read position in m_in. \bin and the control-word parser advance it directly.
    qsizetype m_pos = 0;
    QTextDocument *m_doc;
    QStringList *m_warnings;
    QTextCursor m_cursor;
    QString *m_plain = nullptr; // reading text alone

    std::vector<GroupState> m_stack;
    // Counts every opening brace in the whole document, checked against RtfReader::MaxGroups.
    qint64 m_groups = 0;
    // Braces opened beyond MaxGroupDepth, for which no state was pushed. groupEnd consumes these
    // before it pops anything.
    int m_deepLevels = 0;
    int m_skipCount = 0; // \uN fallback characters still to skip
    bool m_done = false;

    // Applies until \ansicpg, \mac, \pc or \pca changes it.
    int m_documentCodePage = 1252;
    int m_defaultFont = 0;
    std::map<int, Font> m_fonts;
    int m_currentFontIndex = 0;
    QByteArray m_fontNameBytes; // bytes of the name not yet decoded
    QByteArray m_fontAlternateBytes;
    bool m_fontAlternateIsName = false;
    QString m_fontName;
    // Filled in order by the colour table, so an index from \cf, \cb, \highlight or \cbpat selects
    // an entry directly.
    std::vector<QColor> m_colors; // invalid: the automatic colour
    // -1 means the component has not been given for the entry being read.
    int m_red = -1, m_green = -1, m_blue = -1;

    // One decoder per code page, created on first use and reused for the rest of the document.
    std::map<int, std::unique_ptr<CodePageDecoder>> m_decoders;
    // Bytes of one code page not yet decoded. Keeping them together lets a character spread over
    // several escaped bytes be decoded in one piece.
    QByteArray m_pendingBytes;
    QString m_decoded; // text on its way to appendText, its room kept
    int m_pendingCodePage = 0;
    // Text of one character format (m_runFormat) not yet inserted. flushRun writes it with that
    // format.
    QString m_run;
    CharState m_runFormat;
    bool m_runFormatSet = false;
    // Characters, paragraph marks and pictures added so far, checked against
    // RtfReader::MaxTextLength.
    qint64 m_length = 0;
    bool m_truncated = false;
    // Whether the current paragraph received anything. run uses it to decide whether the last
    // paragraph is kept.
    bool m_paragraphHasContent = false;

    // Lists: Word's list table and overrides, and the list the previous paragraph belonged to.
    std::map<int, std::vector<ListLevelDef>> m_listDefs; // by \listid
    int m_currentListId = 0;
    std::map<int, int> m_overrides; // \ls → \listid
    int m_currentOverrideListId = 0;
    // The list the previous paragraph joined, and the key of the RTF list and level it came from.
    // A paragraph joins it only when both match.
    QTextList *m_lastList = nullptr;
    QString m_lastListKey;
    QString m_shownNumber; // of the paragraph being read

    std::vector<TableContext> m_tables;
    // Filled by \cellx after \trowd. endRow turns it into column widths for a table's first row
    // only.
    QVector<int> m_cellx; // right edges of the cells of the row being defined (twips)

    // Pictures and objects.
    PictureState m_picture;
    // The stack index of the group that holds \pict, or -1. When that group closes, finishPicture
    // runs.
    int m_pictureDepth = -1;
    QString m_fieldInstruction;
    // The stack index of the \fldinst group. Its closing reads the instruction, and the hyperlink
    // then passes to the following \fldrslt sibling.
    int m_fieldDepth = -1;
    int m_objectDepth = -1;
    // The input position of the object's opening brace. The object's head is copied from the input
    // starting there.
    qsizetype m_objectStart = 0;
    QByteArray m_objectHead;
    bool m_objectHasResult = false;
    // Reset when the \result group of an object closes.
    int m_resultDepth = -1;
};

void Reader::run()
{
    if (m_doc) {
        m_doc->setUndoRedoEnabled(false);
        m_doc->clear();
        clearDeferredPictures(m_doc); // the pictures of the body read before
        m_cursor = QTextCursor(m_doc);
        // Every insertion while reading forms one edit block, which is ended after the last
        // paragraph is placed.
        m_cursor.beginEditBlock();
    }
    m_stack.reserve(64);
    // A root state sits below the document's own group. This is why groupEnd treats a stack of two
    // or fewer as the document's group closing.
    m_stack.push_back(GroupState());

    while (!atEnd() && !m_done) {
        const char c = m_in[m_pos];
        if (c == '{') {
            ++m_pos;
            groupStart();
        } else if (c == '}') {
            ++m_pos;
            groupEnd();
        } else if (c == '\\') {
            ++m_pos;
            if (atEnd())
                break;
            const char d = m_in[m_pos];
            if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
                const qsizetype start = m_pos;
                // A control word is made of ASCII letters, at most 32 of them. A 33rd letter
                // starts another run of plain text.
                while (!atEnd() && m_pos - start < 32
                       && ((m_in[m_pos] >= 'a' && m_in[m_pos] <= 'z') || (m_in[m_pos] >= 'A' && m_in[m_pos] <= 'Z')))
                    ++m_pos;
                const QByteArrayView word = m_in.sliced(start, m_pos - start);
                bool hasParam = false, negative = false;
                qint64 value = 0;
                if (!atEnd() && m_in[m_pos] == '-') {
                    negative = true;
                    ++m_pos;
                }
                int digits = 0;
                while (!atEnd() && m_in[m_pos] >= '0' && m_in[m_pos] <= '9') {
                    // Only the first 10 digits count, but every digit is consumed. For example,
                    // \fs99999999999 has 11 digits, the value becomes 9999999999, and the clamp
                    // below turns it into 2147483647.
                    if (digits < 10)
                        value = value * 10 + (m_in[m_pos] - '0');
                    ++digits;
                    ++m_pos;
                }
                hasParam = digits > 0;
                // A minus sign with no digits after it is given back to the input and read as
                // text.
                if (!hasParam && negative)
                    --m_pos; // a lone '-' is text
                // One space after a control word only delimits it. Any further spaces are text.
                if (!atEnd() && m_in[m_pos] == ' ')
                    ++m_pos;
                value = std::clamp<qint64>(negative ? -value : value, -2147483647, 2147483647);
                // \bin is handled here so that the raw data after it is skipped by length and
                // never parsed as RTF.
                if (is(word, "bin") && hasParam) {
                    skipping(); // inside a \uN fallback the data counts as one character
                    binary(value);
                    continue;
                }
                controlWord(word, hasParam, static_cast<int>(value));
            } else if (d == '\'') {
                ++m_pos;
                int v = 0, n = 0;
                while (n < 2 && !atEnd()) {
                    const char h = m_in[m_pos];
                    const int x = (h >= '0' && h <= '9') ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                                                               : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
                    if (x < 0)
                        break;
                    v = v * 16 + x;
                    ++n;
                    ++m_pos;
                }
                hexByte(static_cast<unsigned char>(v));
            } else {
                // Any other character after the backslash is a control symbol, and it is consumed.
                ++m_pos;
                controlSymbol(d);
            }
        } else if (c == '\r' || c == '\n') {
            // Line breaks in RTF source are not text. Only "\" followed by a line break is a
            // paragraph mark.
            ++m_pos;
        } else {
            // A run of plain bytes up to the next special character.
            const qsizetype start = m_pos;
            while (!atEnd() && m_in[m_pos] != '{' && m_in[m_pos] != '}' && m_in[m_pos] != '\\'
                   && m_in[m_pos] != '\r' && m_in[m_pos] != '\n')
                ++m_pos;
            const QByteArrayView run = m_in.sliced(start, m_pos - start);
            const Destination dest = state().destination;
            // A shortcut for plain body text. It is not used while fallback characters are still
            // being skipped (each must be counted), for double-byte code pages, or when the run
            // contains control bytes or bytes at or above 0x80. All of those go through textByte
            // one byte at a time.
            if (dest == Destination::Normal && m_skipCount == 0 && !isDoubleByteCodePage(currentCodePage())) {
                bool ascii = true;
                for (const char b : run)
                    ascii = ascii && static_cast<unsigned char>(b) >= 0x20 && static_cast<unsigned char>(b) < 0x80;
                if (ascii) {
                    // Escaped bytes still pending are decoded first, so they stay ahead of this
                    // run.
                    flushBytes();
                    m_decoded.resize(0);
                    m_decoded.append(QLatin1StringView(run.data(), run.size()));
                    appendText(m_decoded);
                    continue;
                }
            }
            for (const char b : run)
                textByte(b);
        }
    }

    // Whatever is still pending at the end of the input is added like any other text.
    flushBytes();
    const bool lastHasContent = m_paragraphHasContent || !m_run.isEmpty();
    flushRun();
    if (m_plain) {
        // Text alone ends with a line break after a last paragraph that has content. An input with
        // no text at all gives a single "\n".
        if (lastHasContent || m_plain->isEmpty())
            m_plain->append(u'\n');
        return;
    }
    // The cursor leaves every open table, so the last block format applies outside them.
    closeTablesTo(0);
    if (lastHasContent || m_doc->blockCount() == 1) {
        m_cursor.setBlockFormat(blockFormat(m_stack.back().para));
    } else {
        // "text\par}" is one paragraph: the mark of the last one ends the document, so the empty
        // block it opened goes again.
        QTextCursor last(m_doc);
        last.movePosition(QTextCursor::End);
        // A block of length 1 is empty. It is deleted only when neither it nor the block before it
        // is in a table, and only if there is a block before it.
        if (last.block().length() == 1 && !last.currentTable() && last.block().previous().isValid()
            && !QTextCursor(last.block().previous()).currentTable())
            last.deletePreviousChar();
    }
    m_cursor.endEditBlock();
    if (m_truncated)
        warn(QStringLiteral("the document was cut at %1 characters").arg(RtfReader::MaxTextLength));
    m_doc->setUndoRedoEnabled(true);
    // Reading leaves the document unmodified as far as the person editing it is concerned.
    m_doc->setModified(false);
}

bool Reader::skipping()
{
    if (m_skipCount > 0) {
        --m_skipCount;
        return true;
    }
    return false;
}

// Starts a group. The new state is a copy of the enclosing one, so formats carry inward until the
// brace closes.
void Reader::groupStart()
{
    flushBytes();
    m_skipCount = 0;
    // Past MaxGroups, reading stops and run keeps what it has read so far.
    if (++m_groups > RtfReader::MaxGroups) {
        warn(QStringLiteral("too many groups; the document was cut"));
        m_done = true;
        return;
    }
    // Deeper groups push no state. Their words change the innermost pushed group instead, and the
    // closing braces are matched through m_deepLevels.
    if (m_stack.size() >= static_cast<size_t>(RtfReader::MaxGroupDepth)) {
        ++m_deepLevels;
        return;
    }
    GroupState copy = m_stack.back();
    m_stack.push_back(std::move(copy));
}

// Ends a group. Text still gathered goes out in the closing group's format, then the state is
// popped, then whatever the group opened (footnote, picture, font entry, field, object) is
// finished in the enclosing group.
void Reader::groupEnd()
{
    flushBytes();
    m_skipCount = 0;
    if (m_deepLevels > 0) {
        --m_deepLevels;
        return;
    }
    if (m_stack.size() <= 2) {
        // The document's own group closed. Whatever follows that is only blanks, braces or
        // non-RTF bytes is garbage after the document; more RTF means the brace was a stray one.
        qsizetype p = m_pos;
        while (p < m_in.size() && (m_in[p] == '}' || m_in[p] == ' ' || m_in[p] == '\r' || m_in[p] == '\n'
                                   || m_in[p] == '\t' || m_in[p] == '\0'))
            ++p;
        bool more = false;
        // Looks at no more than the next 4096 bytes for a backslash or an opening brace.
        for (qsizetype q = p; q < m_in.size() && q < p + 4096 && !more; ++q)
            more = m_in[q] == '\\' || m_in[q] == '{';
        if (!more)
            m_done = true;
        return;
    }
    // The closing group's stack index, counted the same way as m_footnoteDepth, m_pictureDepth and
    // the others were set when their control word was read.
    const int depth = static_cast<int>(m_stack.size()) - 1;
    const Destination ending = m_stack.back().destination;
    // The closing bracket is added while the footnote's own small format is still in force.
    if (depth == m_footnoteDepth) {
        flushBytes();
        appendText(QStringLiteral("]"));
        m_footnoteDepth = -1;
    }
    // The gathered text goes into the document before anything this closing adds (a picture, an
    // object frame), so the order matches the input.
    flushRun();
    m_stack.pop_back();
    // What the group was for is finished in the group around it.
    if (depth == m_pictureDepth) {
        m_pictureDepth = -1;
        finishPicture();
    }
    // A \fname or \falt group closed inside a font entry that is itself inside the font table. The
    // bytes are decoded with the font's code page (or the document's), trimmed and cut to 31
    // characters.
    if (ending == Destination::FontAlternate && m_stack.size() >= 2 && m_stack[m_stack.size() - 2].destination == Destination::FontTable) {
        Font &font = m_fonts[m_currentFontIndex];
        const QString alternate = CodePageDecoder(font.codePage ? font.codePage : m_documentCodePage)
                                      .decode(m_fontAlternateBytes).trimmed().left(31);
        // An alternate from \fname replaces anything before it. One from \falt is taken only if no
        // \fname alternate was given. An empty result changes nothing.
        if (!alternate.isEmpty() && (m_fontAlternateIsName || !font.nameGiven)) {
            font.alternate = alternate;
            font.nameGiven = m_fontAlternateIsName;
        }
        m_fontAlternateBytes.clear();
    }
    // A font entry's group closed with a name still open. Appending ';' stores a last name that
    // lacked its semicolon.
    if (ending == Destination::FontTable && (!m_fontNameBytes.isEmpty() || !m_fontName.isEmpty())) {
        m_fontNameBytes.append(';');
        fontTableText();
    }
    if (depth == m_fieldDepth && ending == Destination::FieldInstruction) {
        // HYPERLINK "url", or HYPERLINK url, with \l before a bookmark name.
        const QString instruction = m_fieldInstruction.trimmed();
        QString href;
        if (instruction.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive)) {
            const QStringList parts = instruction.mid(9).trimmed().split(u'"');
            if (parts.size() >= 2)
                href = parts[0].contains(QLatin1String("\\l")) ? u'#' + parts[1] : parts[1];
            else
                href = instruction.mid(9).trimmed().section(u' ', 0, 0);
        }
        state().chr.href = href; // the field's result, a sibling group, inherits it
        m_fieldDepth = -1;
    }
    if (depth == m_resultDepth)
        m_resultDepth = -1;
    // When an object group closes with no picture of its own, its head is the whole group, from
    // its opening brace to just after its closing one. A 64 by 64 frame with no bytes stands in
    // for it, and insertImage stores the head with that frame.
    if (depth == m_objectDepth) {
        if (!m_objectHasResult) {
            // An object without a picture of its own is shown as a frame; its data is kept.
            m_objectHead = m_in.sliced(m_objectStart, m_pos - m_objectStart).toByteArray();
            PictureSource frame;
            frame.kind = PictureKind::Bitmap;
            frame.picw = frame.pich = 64;
            insertImage(frame);
        }
        m_objectDepth = -1;
        m_objectHead.clear();
    }
}

// The code page for bytes read now: the group's own if it has one, then that of the group's font
// (or of \deff's font when no \f is set), then the document's.
int Reader::currentCodePage() const
{
    const GroupState &g = m_stack.back();
    if (g.codePage)
        return g.codePage;
    const auto it = m_fonts.find(g.chr.font >= 0 ? g.chr.font : m_defaultFont);
    if (it != m_fonts.end() && it->second.codePage)
        return it->second.codePage;
    return m_documentCodePage;
}

void Reader::textByte(char byte)
{
    if (skipping())
        return;
    switch (state().destination) {
    case Destination::Normal:
    case Destination::FieldInstruction:
    case Destination::ShownNumber:
        // Control bytes other than tab are dropped in the body and in field and number text.
        if (static_cast<unsigned char>(byte) < 0x20 && byte != '\t')
            return;
        appendByte(byte);
        break;
    case Destination::FontTable:
        m_fontNameBytes.append(byte);
        // An unescaped ';' ends the current font's name. Any bytes after it stay for the next
        // entry.
        if (byte == ';')
            fontTableText();
        break;
    case Destination::FontAlternate:
        // The alternate name keeps at most 256 bytes and leaves out ';'.
        if (byte != ';' && m_fontAlternateBytes.size() < 256)
            m_fontAlternateBytes.append(byte);
        break;
    case Destination::ColorTable:
        if (byte == ';')
            colorTableWord("end", 0);
        break;
    case Destination::Picture: {
        if (m_picture.tooLarge)
            return;
        const int x = (byte >= '0' && byte <= '9') ? byte - '0' : (byte >= 'a' && byte <= 'f') ? byte - 'a' + 10
                                                   : (byte >= 'A' && byte <= 'F') ? byte - 'A' + 10 : -1;
        // Characters that are not hex digits, such as spaces, are ignored. Digits pair up
        // regardless of them: "8" followed by "9" gives the byte 0x89.
        if (x < 0)
            return;
        if (m_picture.nibble < 0) {
            m_picture.nibble = x;
        } else {
            m_picture.source.bytes.append(static_cast<char>(m_picture.nibble * 16 + x));
            m_picture.nibble = -1;
            // Once past MaxPictureBytes, the bytes gathered so far are dropped and the picture is
            // marked too large.
            if (m_picture.source.bytes.size() > MaxPictureBytes) {
                m_picture.tooLarge = true;
                m_picture.source.bytes.clear();
            }
        }
        break;
    }
    default:
        break;
    }
}

// Handles an escaped byte (\'hh). In the font table it is appended without checking for ';', so an
// escaped ';' stays part of the name instead of ending it.
void Reader::hexByte(unsigned char byte)
{
    if (skipping())
        return;
    const Destination d = state().destination;
    if (d == Destination::FontTable) {
        m_fontNameBytes.append(static_cast<char>(byte));
        return;
    }
    if (d == Destination::FontAlternate) {
        if (m_fontAlternateBytes.size() < 256)
            m_fontAlternateBytes.append(static_cast<char>(byte));
        return;
    }
    if (d == Destination::Normal || d == Destination::FieldInstruction || d == Destination::ShownNumber)
        appendByte(static_cast<char>(byte));
}

// Skips the binary data, clamped to the bytes that remain, so a negative or oversized length
// cannot move past the end. The data is kept only inside a picture still within MaxPictureBytes.
void Reader::binary(qint64 length)
{
    const qint64 available = m_in.size() - m_pos;
    const qint64 n = std::clamp<qint64>(length, 0, available);
    if (state().destination == Destination::Picture && !m_picture.tooLarge) {
        if (m_picture.source.bytes.size() + n > MaxPictureBytes) {
            m_picture.tooLarge = true;
            m_picture.source.bytes.clear();
        } else {
            m_picture.source.bytes.append(m_in.sliced(m_pos, n).toByteArray());
        }
    }
    m_pos += n;
}

void Reader::appendByte(char byte)
{
    // Bytes gather while the code page stays the same. A change first decodes the bytes already
    // gathered with their own code page.
    const int cp = currentCodePage();
    if (!m_pendingBytes.isEmpty() && cp != m_pendingCodePage)
        flushBytes();
    m_pendingCodePage = cp;
    m_pendingBytes.append(byte);
}

void Reader::flushBytes()
{
    if (m_pendingBytes.isEmpty())
        return;
    // The decoder is looked up, or created, for the code page the bytes were gathered under, not
    // the current one.
    auto &decoder = m_decoders[m_pendingCodePage];
    if (!decoder)
        decoder = std::make_unique<CodePageDecoder>(m_pendingCodePage);
    m_decoded.resize(0);
    decoder->decodeInto(m_pendingBytes, m_decoded);
    // The decoded text passes through appendText, so it gets the same checks of destination,
    // length limit and format as literal text.
    m_pendingBytes.resize(0); // its room kept for the next escapes
    appendText(m_decoded);
}

// Sends text to where the destination wants it: the field instruction (at most 4096 characters),
// the shown number (at most 64), or the body. Any other destination drops it.
void Reader::appendText(QStringView text)
{
    if (text.isEmpty())
        return;
    if (state().destination == Destination::FieldInstruction) {
        if (m_fieldInstruction.size() < 4096)
            m_fieldInstruction += text;
        return;
    }
    if (state().destination == Destination::ShownNumber) {
        if (m_shownNumber.size() < 64)
            m_shownNumber += text;
        return;
    }
    if (state().destination != Destination::Normal)
        return;
    // A piece that would take the total past MaxTextLength is dropped whole and the document is
    // marked as cut. For example, with 3 characters of room left, a run of 5 is not added at all.
    if (m_length + text.size() > RtfReader::MaxTextLength) {
        m_truncated = true;
        return;
    }
    if (m_plain) {
        // Text alone: only hidden text stays out, so there is no run of one format to gather.
        if (!state().chr.hidden)
            m_plain->append(text);
        m_length += text.size();
        m_paragraphHasContent = true;
        return;
    }
    const CharState &c = state().chr;
    // Every field of the format is compared. Any difference ends the current run, so one
    // insertText call always carries a single format.
    const bool same = m_runFormatSet && c.font == m_runFormat.font && c.halfPoints == m_runFormat.halfPoints
                      && c.bold == m_runFormat.bold && c.italic == m_runFormat.italic && c.strike == m_runFormat.strike
                      && c.caps == m_runFormat.caps && c.hidden == m_runFormat.hidden
                      && c.underline == m_runFormat.underline && c.vertical == m_runFormat.vertical
                      && c.raise == m_runFormat.raise && c.foreground == m_runFormat.foreground
                      && c.background == m_runFormat.background && c.highlight == m_runFormat.highlight
                      && c.language == m_runFormat.language && c.href == m_runFormat.href;
    if (!same) {
        flushRun();
        m_runFormat = c;
        m_runFormatSet = true;
    }
    // Before text is added, the tables the paragraph asks for are opened and the cursor is moved
    // into the pending row or cell, so the text lands there.
    enterTables();
    m_run += text;
    m_length += text.size();
    m_paragraphHasContent = true;
}

void Reader::flushRun()
{
    if (m_run.isEmpty())
        return;
    if (m_plain) {
        if (!m_runFormat.hidden)
            m_plain->append(m_run);
        m_run.resize(0);
        return;
    }
    // The run goes in with the format it was gathered under, not the group's format at the time of
    // flushing.
    m_cursor.insertText(m_run, charFormat(m_runFormat));
    m_run.clear();
}

// Builds the Qt format of a run. A font is applied only when its entry has a name, and colours
// only when their table entry is valid.
QTextCharFormat Reader::charFormat(const CharState &c) const
{
    QTextCharFormat f;
    const auto font = m_fonts.find(c.font >= 0 ? c.font : m_defaultFont);
    if (font != m_fonts.end() && !font->second.name.isEmpty()) {
        // A name tagged with its code page ("Arial TUR") is drawn and shown as its family; the
        // name and its alternate are kept for writing the body again.
        const QString family = fontFamilyFor(font->second.name, font->second.alternate);
        f.setFontFamilies({family});
        if (family != font->second.name) {
            f.setProperty(property::FontTableName, font->second.name);
            if (!font->second.alternate.isEmpty()) {
                f.setProperty(property::FontAlternateName, font->second.alternate);
                if (!font->second.nameGiven)
                    f.setProperty(property::FontAlternateIsFalt, true);
            }
        }
    }
    // Half-points become points: \fs21 gives 10.5 pt.
    f.setFontPointSize(c.halfPoints / 2.0);
    if (c.bold)
        f.setFontWeight(QFont::Bold);
    if (c.italic)
        f.setFontItalic(true);
    if (c.underline)
        f.setUnderlineStyle(static_cast<QTextCharFormat::UnderlineStyle>(c.underline - 1));
    if (c.strike)
        f.setFontStrikeOut(true);
    if (c.caps)
        f.setFontCapitalization(QFont::AllUppercase);
    // Any positive raise is also shown as superscript and any negative one as subscript. The exact
    // amount is kept in RaiseHalfPoints.
    if (c.vertical == 1 || c.raise > 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (c.vertical == 2 || c.raise < 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (c.raise)
        f.setProperty(property::RaiseHalfPoints, c.raise);
    // Index 0 is the automatic colour and sets nothing.
    if (c.foreground > 0 && c.foreground < static_cast<int>(m_colors.size()) && m_colors[c.foreground].isValid())
        f.setForeground(m_colors[c.foreground]);
    if (c.background > 0 && c.background < static_cast<int>(m_colors.size()) && m_colors[c.background].isValid()) {
        f.setBackground(m_colors[c.background]);
        if (c.highlight)
            f.setProperty(property::Highlight, true);
    }
    if (c.hidden) {
        // Kept for writing back, drawn as nothing.
        f.setProperty(property::Hidden, true);
        f.setForeground(Qt::transparent);
        f.setFontPointSize(1);
    }
    if (c.language)
        f.setProperty(property::Language, c.language);
    if (!c.href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(c.href);
    }
    return f;
}

// Builds the block format. Twips are divided by 15, so \li720 gives a left margin of 48.
QTextBlockFormat Reader::blockFormat(const ParaState &p) const
{
    QTextBlockFormat f;
    f.setAlignment(p.alignment);
    if (p.li)
        f.setLeftMargin(p.li / 15.0);
    if (p.ri)
        f.setRightMargin(p.ri / 15.0);
    if (p.fi)
        f.setTextIndent(p.fi / 15.0);
    if (p.sb)
        f.setTopMargin(p.sb / 15.0);
    if (p.sa)
        f.setBottomMargin(p.sa / 15.0);
    // \sl360\slmult1 gives 150 percent proportional height. \sl360 alone gives a minimum height of
    // 24. \sl-360 gives a fixed height of 24.
    if (p.sl != 0) {
        if (p.slMult)
            f.setLineHeight(p.sl * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        else if (p.sl > 0)
            f.setLineHeight(p.sl / 15.0, QTextBlockFormat::MinimumHeight);
        else
            f.setLineHeight(-p.sl / 15.0, QTextBlockFormat::FixedHeight);
    }
    if (!p.tabs.isEmpty())
        f.setTabPositions(p.tabs);
    if (p.shading > 0 && p.shading < static_cast<int>(m_colors.size()) && m_colors[p.shading].isValid())
        f.setBackground(m_colors[p.shading]);
    if (p.pageBreakBefore)
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    return f;
}

// Places the cursor's block in a list, or ends the list run. \ls numbering (Word's list table)
// takes precedence over \pn. A paragraph joins the previous list only when it has the same key,
// directly follows a block of that list, and its shown number continues the list's count.
void Reader::applyList(const ParaState &p)
{
    QTextListFormat::Style style = QTextListFormat::ListStyleUndefined;
    int level = 0;
    int start = 1;
    QString key;
    if (p.ls > 0) {
        const auto o = m_overrides.find(p.ls);
        // An \ls without an override maps to list id 0. A level with no definition keeps nfc 23,
        // and styleForNfc turns that into a disc.
        const int listId = o != m_overrides.end() ? o->second : 0;
        const auto def = m_listDefs.find(listId);
        const int lvl = std::clamp(p.ilvl, 0, 8);
        int nfc = 23;
        if (def != m_listDefs.end() && lvl < static_cast<int>(def->second.size())) {
            nfc = def->second[lvl].nfc;
            start = def->second[lvl].start;
        }
        if (nfc == 255) { // a level without a number
            m_lastList = nullptr;
            return;
        }
        style = styleForNfc(nfc);
        level = lvl;
        // The key is built from the \ls number and the level, so different levels of one list
        // become separate Qt lists.
        key = QStringLiteral("ls%1.%2").arg(p.ls).arg(lvl);
    } else if (p.pnStyle != 0 && !p.pnContinue) {
        style = static_cast<QTextListFormat::Style>(p.pnStyle);
        level = p.pnLevel;
        start = p.pnStart;
        key = QStringLiteral("pn%1.%2").arg(p.pnStyle).arg(p.pnLevel);
    }
    if (style == QTextListFormat::ListStyleUndefined) {
        m_lastList = nullptr;
        m_lastListKey.clear();
        return;
    }
    QTextBlock block = m_cursor.block();
    const QTextBlock previous = block.previous();
    // A numbered paragraph whose shown number does not follow the list's last one starts a list of
    // its own (two lists in a row that both count from 1).
    bool follows = true;
    // Qt's numbered styles have values at or below ListDecimal, so bullets skip this test. If the
    // last list has 3 items, a shown "4." follows it, while a shown "1." starts a new list.
    if (style <= QTextListFormat::ListDecimal && m_lastList) {
        static const QRegularExpression digits(QStringLiteral("\\d+"));
        const QRegularExpressionMatch m = digits.match(m_shownNumber);
        if (m.hasMatch())
            follows = m.captured().toInt() == m_lastList->count() + 1;
    }
    // A bullet is drawn by the program, at the paragraph's start (see listmarkers.h).
    QTextBlockFormat own = m_cursor.blockFormat();
    // Only disc, circle and square styles are marked as drawn bullets.
    setOwnBullet(own, style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
                          || style == QTextListFormat::ListSquare);
    m_cursor.setBlockFormat(own);
    if (m_lastList && follows && key == m_lastListKey && previous.isValid() && previous.textList() == m_lastList) {
        m_lastList->add(block);
        return;
    }
    QTextListFormat format;
    format.setStyle(style);
    format.setIndent(0); // the paragraph's own indents place it, as they do in the editor
    format.setProperty(property::ListLevel, level + 1);
    (void)start; // Qt's lists always count from 1
    // createList turns the cursor's block into the first item of a new list, which later
    // paragraphs may join.
    m_lastList = m_cursor.createList(format);
    m_lastListKey = key;
}

// Ends the current paragraph. The block gets the group's paragraph format and list, and then,
// except at a cell's end, a new block is opened in the group's character format.
void Reader::endParagraph(bool cellEnd)
{
    flushBytes();
    // enterTables runs even for an empty paragraph, so an empty cell still gets its table, row and
    // cell.
    enterTables();
    flushRun();
    if (m_plain) {
        m_shownNumber.clear();
        m_paragraphHasContent = false;
        if (m_length + 1 > RtfReader::MaxTextLength) {
            m_truncated = true;
            return;
        }
        m_plain->append(u'\n');
        ++m_length;
        return;
    }
    const ParaState &p = state().para;
    // The block format is set before applyList because applyList reads and extends it, and the
    // list's index is kept on the block.
    m_cursor.setBlockFormat(blockFormat(p));
    applyList(p);
    if (m_cursor.block().textList()) {
        // A list paragraph's first line is placed as the editor places it.
        QTextBlockFormat listed = m_cursor.blockFormat(); // with the list's index
        // p.fi is converted from twips like the other indents.
        setFirstLineIndent(listed, p.fi / 15.0, true);
        m_cursor.setBlockFormat(listed);
    }
    m_shownNumber.clear();
    m_paragraphHasContent = false;
    // At a cell's end no block is opened. enterTables later moves the cursor into the next cell.
    if (cellEnd)
        return;
    if (m_length + 1 > RtfReader::MaxTextLength) {
        m_truncated = true;
        return;
    }
    // The new block takes the group's character format, so an empty paragraph keeps the font in
    // force.
    m_cursor.insertBlock(QTextBlockFormat(), charFormat(state().chr));
    ++m_length;
}

// Brings the open tables in line with the paragraph's depth. It closes deeper tables, opens
// missing ones as a 1 by 1 table at the cursor, and moves the cursor into a new row or cell still
// pending.
void Reader::enterTables()
{
    if (m_plain)
        return; // text alone has no tables: a cell's end ends a line
    const ParaState &p = state().para;
    // \intbl with no \itap gives depth 1, and \itap2 gives 2. The depth is always capped at
    // MaxTableDepth.
    const int wanted = p.inTable ? std::clamp(std::max(1, p.nesting), 1, RtfReader::MaxTableDepth) : 0;
    if (static_cast<int>(m_tables.size()) > wanted) {
        flushRun();
        closeTablesTo(wanted);
    }
    while (static_cast<int>(m_tables.size()) < wanted) {
        flushRun();
        // A table follows the paragraph before it directly: the empty block the last paragraph
        // mark opened goes, so the document has no paragraph there that the RTF does not have.
        // At the start of the document or of a cell the empty block stays; Qt needs it there.
        const QTextBlock here = m_cursor.block();
        const QTextBlock before = here.previous();
        // The empty block is deleted only when it and the block before it are in the same kind of
        // place (both in a table or both outside) and in the same frame, and the surviving block
        // keeps the earlier block's format.
        if (here.length() == 1 && before.isValid() && !m_cursor.currentTable() == !QTextCursor(before).currentTable()
            && QTextCursor(before).currentFrame() == m_cursor.currentFrame()) {
            const QTextBlockFormat keep = before.blockFormat();
            m_cursor.deletePreviousChar();
            m_cursor.setBlockFormat(keep);
        }
        QTextTableFormat format;
        format.setBorder(1);
        format.setCellPadding(2);
        format.setCellSpacing(0);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        TableContext t;
        t.table = m_cursor.insertTable(1, 1, format);
        m_tables.push_back(t);
        // A list does not continue across the start of a table.
        m_lastList = nullptr;
    }
    if (m_tables.empty())
        return;
    TableContext &t = m_tables.back();
    if (t.rowEnded) {
        flushRun();
        // Rows are added only when content arrives, so \row at the very end leaves no empty row.
        t.table->appendRows(1);
        ++t.row;
        t.column = 0;
        t.rowEnded = false;
        t.cellPending = false;
        m_cursor = t.table->cellAt(t.row, 0).firstCursorPosition();
    }
    if (t.cellPending) {
        flushRun();
        if (t.column >= t.table->columns())
            t.table->appendColumns(t.column - t.table->columns() + 1);
        t.cellPending = false;
        m_cursor = t.table->cellAt(t.row, t.column).firstCursorPosition();
    }
}

// Closes tables down to the given depth, and the cursor moves to the position just after each
// closed table.
void Reader::closeTablesTo(int depth)
{
    while (static_cast<int>(m_tables.size()) > depth) {
        QTextTable *table = m_tables.back().table;
        m_tables.pop_back();
        m_cursor.setPosition(table->lastPosition() + 1);
        m_lastList = nullptr;
    }
}

// Ends the cell's paragraph and marks the next cell as pending. The cursor moves there only when
// the next content arrives.
void Reader::endCell()
{
    endParagraph(true);
    if (m_tables.empty())
        return;
    TableContext &t = m_tables.back();
    ++t.column;
    t.cellPending = true;
}

void Reader::endRow()
{
    flushBytes();
    flushRun();
    if (m_tables.empty())
        return;
    TableContext &t = m_tables.back();
    // Only the first row's \cellx edges set the widths. \cellx1440\cellx4320 gives fixed widths of
    // 96 and 192. A width under 15 twips becomes 1, and columns beyond the edges are given
    // variable widths.
    if (t.row == 0 && !m_cellx.isEmpty()) {
        QTextTableFormat format = t.table->format();
        QVector<QTextLength> widths;
        int left = 0;
        for (const int x : std::as_const(m_cellx)) {
            widths.append(QTextLength(QTextLength::FixedLength, std::max(15, x - left) / 15.0));
            left = x;
        }
        widths.resize(t.table->columns(), QTextLength(QTextLength::VariableLength, 0));
        format.setColumnWidthConstraints(widths);
        t.table->setFormat(format);
    }
    // The next content starts a new row at column 0.
    t.rowEnded = true;
    t.cellPending = false;
    t.column = 0;
}

void Reader::flushFontName()
{
    if (m_fontNameBytes.isEmpty())
        return;
    const Font &font = m_fonts[m_currentFontIndex];
    CodePageDecoder decoder(font.codePage ? font.codePage : m_documentCodePage);
    m_fontName += decoder.decode(m_fontNameBytes);
    m_fontNameBytes.clear();
}

// Splits the gathered bytes at the first ';'. The part before it completes the current font's
// name, trimmed and cut to 31 characters. For example, "Arial;Tim" stores "Arial" and keeps "Tim"
// for the next entry.
void Reader::fontTableText()
{
    if (!m_fontNameBytes.contains(';'))
        return;
    const QByteArray rest = m_fontNameBytes.mid(m_fontNameBytes.indexOf(';') + 1);
    m_fontNameBytes.truncate(m_fontNameBytes.indexOf(';'));
    flushFontName();
    m_fonts[m_currentFontIndex].name = m_fontName.trimmed().left(31);
    m_fontName.clear();
    m_fontNameBytes = rest;
}

void Reader::colorTableWord(QByteArrayView word, int param)
{
    // Each component is clamped to 0 to 255.
    if (is(word, "red"))
        m_red = std::clamp(param, 0, 255);
    else if (is(word, "green"))
        m_green = std::clamp(param, 0, 255);
    else if (is(word, "blue"))
        m_blue = std::clamp(param, 0, 255);
    else if (is(word, "end")) {
        // An entry with no component (a bare ';') is invalid, which stands for the automatic
        // colour. A missing component counts as 0. After 32768 entries, further ones are dropped,
        // so their indices fall out of range and set no colour.
        if (m_colors.size() < 32768)
            m_colors.push_back(m_red < 0 && m_green < 0 && m_blue < 0
                                   ? QColor()
                                   : QColor(std::max(0, m_red), std::max(0, m_green), std::max(0, m_blue)));
        m_red = m_green = m_blue = -1;
    }
}

// Records the picture's kind and sizes. Any of the kind words sets haveKind, and a later one
// overrides an earlier one.
void Reader::pictureWord(QByteArrayView w, bool hasParam, int param)
{
    PictureSource &s = m_picture.source;
    if (is(w, "pngblip")) {
        s.kind = PictureKind::Png;
        m_picture.haveKind = true;
    } else if (is(w, "jpegblip")) {
        s.kind = PictureKind::Jpeg;
        m_picture.haveKind = true;
    } else if (is(w, "emfblip")) {
        s.kind = PictureKind::Emf;
        m_picture.haveKind = true;
    } else if (is(w, "wmetafile")) {
        s.kind = PictureKind::Wmf;
        m_picture.haveKind = true;
    } else if (is(w, "dibitmap")) {
        s.kind = PictureKind::Dib;
        m_picture.haveKind = true;
    } else if (is(w, "wbitmap")) {
        s.kind = PictureKind::Bitmap;
        m_picture.haveKind = true;
    } else if (is(w, "picw") && hasParam) {
        s.picw = param;
    } else if (is(w, "pich") && hasParam) {
        s.pich = param;
    } else if (is(w, "picwgoal") && hasParam) {
        s.goalw = param;
    } else if (is(w, "pichgoal") && hasParam) {
        s.goalh = param;
    } else if (is(w, "picscalex") && hasParam) {
        s.scalex = param;
    } else if (is(w, "picscaley") && hasParam) {
        s.scaley = param;
    } else if (is(w, "wbmbitspixel") && hasParam) {
        s.bitsPerPixel = param;
    } else if (is(w, "wbmplanes") && hasParam) {
        s.planes = param;
    } else if (is(w, "wbmwidthbytes") && hasParam) {
        s.widthBytes = param;
    }
}

void Reader::finishPicture()
{
    // The picture is moved out and m_picture is reset, so the next \pict starts from a clean
    // state.
    PictureState picture = std::move(m_picture);
    m_picture = PictureState();
    if (!picture.haveKind) {
        warn(QStringLiteral("a picture of an unknown kind was left out"));
        return;
    }
    // A picture that was too large is still inserted, with no bytes, so it appears as a
    // placeholder of its size.
    if (picture.tooLarge)
        warn(QStringLiteral("a picture larger than %1 bytes was left out").arg(MaxPictureBytes));
    insertImage(picture.source);
}

// Inserts a picture at the cursor, but only in the body of a document being built. The picture
// takes the group's character format and counts as one character.
void Reader::insertImage(const PictureSource &source)
{
    if (m_plain)
        return;
    if (state().destination != Destination::Normal)
        return;
    flushBytes();
    enterTables();
    flushRun();
    QTextImageFormat f;
    f.merge(charFormat(state().chr));
    // The picture is decoded when it is first drawn; its name says which bytes and sizes it shows.
    const QSizeF size = pictureDisplaySize(source);
    const QUrl original = addBytesResource(m_doc, QStringLiteral("pict"), source.bytes);
    // The name combines the bytes' resource path with the display size, so the same bytes shown at
    // two sizes get two names.
    const QUrl name(QStringLiteral("velkora-image:%1-%2x%3").arg(original.path()).arg(size.width()).arg(size.height()));
    // Without bytes, a placeholder image of the display size is stored directly. Otherwise the
    // picture is registered to be decoded later.
    if (source.bytes.isEmpty())
        m_doc->addResource(QTextDocument::ImageResource, name, QVariant(placeholderImage(size.toSize())));
    else
        addDeferredPicture(m_doc, name, source);
    f.setName(name.toString());
    f.setWidth(size.width());
    f.setHeight(size.height());
    if (!source.bytes.isEmpty()) {
        f.setProperty(property::PictureKind, static_cast<int>(source.kind));
        f.setProperty(property::PictureData, original);
        f.setProperty(property::PictureExtent, QSizeF(source.picw, source.pich));
    }
    // Inside an object, the head is stored with the picture, which also marks the object as having
    // its own picture so groupEnd adds no frame.
    if (m_objectDepth >= 0 && !m_objectHead.isEmpty()) {
        f.setProperty(property::ObjectData, addBytesResource(m_doc, QStringLiteral("object"), m_objectHead));
        m_objectHasResult = true;
    }
    if (m_length + 1 > RtfReader::MaxTextLength) {
        m_truncated = true;
        return;
    }
    m_cursor.insertImage(f);
    ++m_length;
    m_paragraphHasContent = true;
}

void Reader::controlSymbol(char s)
{
    // After \*, the next control word is examined without consuming it. In the listed destinations
    // the group is skipped unless that word is known here, or is \fname or \falt inside the font
    // table. In every other destination the group is always skipped.
    if (s == '*') {
        // The next control word names a destination this reader may not know: skipped unless known.
        if (state().destination == Destination::Normal || state().destination == Destination::Object
            || state().destination == Destination::Picture || state().destination == Destination::ListTable
            || state().destination == Destination::ListOverrideTable || state().destination == Destination::ListLevel
            || state().destination == Destination::ListOverride || state().destination == Destination::FontTable) {
            // Look ahead at the destination word.
            qsizetype p = m_pos;
            while (p < m_in.size() && (m_in[p] == ' ' || m_in[p] == '\r' || m_in[p] == '\n'))
                ++p;
            QByteArray word;
            if (p < m_in.size() && m_in[p] == '\\') {
                ++p;
                while (p < m_in.size() && ((m_in[p] >= 'a' && m_in[p] <= 'z') || (m_in[p] >= 'A' && m_in[p] <= 'Z')))
                    word += m_in[p++];
            }
            static const QByteArrayList known = {"pn", "fldinst", "shppict", "listtable", "listoverridetable"};
            const bool fontAlternate = state().destination == Destination::FontTable && (is(word, "fname") || is(word, "falt"));
            if (!known.contains(word) && !fontAlternate)
                setDestination(Destination::Skip);
        } else {
            setDestination(Destination::Skip);
        }
        return;
    }
    // An escaped brace or backslash, or another symbol, counts as one fallback character.
    if (skipping())
        return;
    const Destination d = state().destination;
    // Escaped braces and backslashes are text. In the font table they go straight into the name
    // bytes.
    if (s == '\\' || s == '{' || s == '}') {
        if (d == Destination::FontTable)
            m_fontNameBytes.append(s);
        else
            appendByte(s);
        return;
    }
    if (d != Destination::Normal)
        return;
    switch (s) {
    // The results are a no-break space, a non-breaking hyphen and a soft hyphen.
    case '~': flushBytes(); appendChar(0x00A0); break;
    case '_': flushBytes(); appendChar(0x2011); break;
    case '-': flushBytes(); appendChar(0x00AD); break;
    case '\t': flushBytes(); appendChar(u'\t'); break;
    case '\r':
    case '\n': endParagraph(); break; // backslash and line end: a paragraph mark
    default: break;
    }
}

void Reader::controlWord(QByteArrayView w, bool hasParam, int param)
{
    GroupState &g = state();
    const Destination d = g.destination;
    if (d == Destination::Skip)
        return;
    // Bytes read so far belong to the formats in force before this word.
    if (d != Destination::FontTable)
        flushBytes();
    // \b and \b1 turn the property on, and \b0 turns it off.
    const bool on = !hasParam || param != 0;

    // \uN comes first: it is text and counts for the fallback characters that follow.
    if (is(w, "u") && hasParam) {
        if (skipping())
            return;
        flushBytes();
        const char16_t unit = static_cast<char16_t>(param < 0 ? param + 65536 : param);
        if (d == Destination::FontTable) {
            flushFontName();
            m_fontName += QChar(unit);
        } else if (d == Destination::FontAlternate) {
            if (m_fontAlternateBytes.size() < 256)
                m_fontAlternateBytes += QString(QChar(unit)).toLatin1();
        } else {
            appendChar(unit);
        }
        m_skipCount = g.uc;
        return;
    }
    if (is(w, "uc") && hasParam) {
        g.uc = std::clamp(param, 0, 16);
        return;
    }
    if (m_skipCount > 0) {
        // A control word inside a \uN fallback counts as one character.
        --m_skipCount;
        return;
    }

    // Destinations, wherever they start.
    // Looked up by hash: every control word of a body passes here.
    static const std::unordered_set<std::string_view> skipped = {
        "stylesheet", "info", "header", "footer", "headerl", "headerr", "headerf", "footerl", "footerr",
        "footerf", "annotation", "atnid", "atnauthor", "atnref", "atntime", "xe", "tc", "rxe",
        "bkmkstart", "bkmkend", "txe", "pgdsctbl", "listpicture", "themedata", "colorschememapping",
        "datastore", "latentstyles", "xmlnstbl", "rsidtbl", "generator", "fldtype", "objname", "objtime",
        "shpinst", "picprop", "nonshppict", "wgrffmtfilter", "private", "pnseclvl", "filetbl", "revtbl",
        "protusertbl", "mmathPr", "userprops", "docvar", "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc",
        "aftncn", "template", "comment", "doccomm", "listtext", "blipuid", "panose",
        "objclass", "leveltext", "levelnumbers", "listname", "liststylename", "mhtmltag", "htmltag",
        "fchars", "lchars", "pgptbl", "defchp", "defpap", "upr", "ud", "passwordhash", "rsid",
        "nonesttables"};
    // A footnote inside a footnote, or one outside the body, is skipped whole.
    if (is(w, "footnote")) {
        // Footnotes and endnotes are kept where their mark stands, smaller and in brackets, so a
        // body read from such a file loses none of its words when it is saved again.
        if (d == Destination::Normal && m_footnoteDepth < 0) {
            m_footnoteDepth = static_cast<int>(m_stack.size()) - 1;
            flushBytes();
            appendText(QStringLiteral(" ["));
            // The note is shown at three quarters of the size and never below 2 half-points: 24
            // becomes 18.
            state().chr.halfPoints = std::max(2, state().chr.halfPoints * 3 / 4);
        } else {
            setDestination(Destination::Skip); // a note inside a note
        }
        return;
    }
    if (skipped.count(std::string_view(w.data(), size_t(w.size()))) != 0) {
        // \leveltext inside a list level becomes a destination whose words and text are ignored.
        // Elsewhere it is skipped like the rest of the set.
        if (d == Destination::ListLevel && is(w, "leveltext")) {
            setDestination(Destination::ListLevelText);
            return;
        }
        setDestination(Destination::Skip);
        return;
    }
    if (is(w, "fonttbl")) {
        setDestination(Destination::FontTable);
        return;
    }
    if (is(w, "pntext")) {
        setDestination(Destination::ShownNumber);
        m_shownNumber.clear();
        return;
    }
    if (is(w, "colortbl")) {
        setDestination(Destination::ColorTable);
        return;
    }
    // Text before the picture is written first, so the picture lands after it.
    if (is(w, "pict")) {
        flushBytes();
        flushRun();
        setDestination(Destination::Picture);
        m_picture = PictureState();
        m_pictureDepth = static_cast<int>(m_stack.size()) - 1;
        return;
    }
    if (is(w, "shppict"))
        return; // its \pict is the one to show
    if (is(w, "object")) {
        flushBytes();
        flushRun();
        setDestination(Destination::Object);
        m_objectDepth = static_cast<int>(m_stack.size()) - 1;
        // The head of the object: from its opening brace on. The reader is just past "\object".
        qsizetype start = m_pos - 1;
        while (start > 0 && m_in[start] != '{')
            --start;
        m_objectStart = start;
        m_objectHead.clear();
        m_objectHasResult = false;
        return;
    }
    // The object's data is not read here. The raw input from m_objectStart keeps it instead.
    if (is(w, "objdata")) {
        setDestination(Destination::Skip);
        return;
    }
    if (is(w, "result") && m_objectDepth >= 0) {
        // Everything of the object before its result is its head, kept to be written back.
        qsizetype start = m_pos - 1;
        while (start > m_objectStart && m_in[start] != '{')
            --start;
        m_objectHead = m_in.sliced(m_objectStart, start - m_objectStart).toByteArray();
        m_objectHead.append('}');
        m_resultDepth = static_cast<int>(m_stack.size()) - 1;
        setDestination(Destination::Normal);
        return;
    }
    if (is(w, "field")) {
        flushBytes();
        return;
    }
    if (is(w, "fldinst")) {
        flushBytes();
        setDestination(Destination::FieldInstruction);
        m_fieldInstruction.clear();
        m_fieldDepth = static_cast<int>(m_stack.size()) - 1;
        return;
    }
    if (is(w, "fldrslt")) {
        flushBytes();
        setDestination(Destination::Normal);
        return;
    }
    if (is(w, "listtable")) {
        setDestination(Destination::ListTable);
        return;
    }
    if (is(w, "listoverridetable")) {
        setDestination(Destination::ListOverrideTable);
        return;
    }
    // m_listDefs[0] collects the levels of the \list being read. Because its \listid comes after
    // the levels, \listid copies them under that id and empties slot 0 again.
    if (d == Destination::ListTable || d == Destination::ListLevel) {
        if (is(w, "list")) {
            m_listDefs[0].clear();
        } else if (is(w, "listid") && hasParam) {
            m_currentListId = param;
            m_listDefs[param] = m_listDefs[0];
            m_listDefs[0].clear();
        } else if (is(w, "listlevel")) {
            setDestination(Destination::ListLevel);
            m_listDefs[0].push_back(ListLevelDef());
        } else if (is(w, "levelnfc") && hasParam && !m_listDefs[0].empty()) {
            m_listDefs[0].back().nfc = param;
        } else if (is(w, "levelnfcn") && hasParam && !m_listDefs[0].empty()) {
            m_listDefs[0].back().nfc = param;
        } else if (is(w, "levelstartat") && hasParam && !m_listDefs[0].empty()) {
            m_listDefs[0].back().start = param;
        }
        return;
    }
    // Each \ls of an override maps to the \listid read within the same override.
    if (d == Destination::ListOverrideTable || d == Destination::ListOverride) {
        if (is(w, "listoverride")) {
            setDestination(Destination::ListOverride);
            m_currentOverrideListId = 0;
        } else if (is(w, "listid") && hasParam) {
            m_currentOverrideListId = param;
        } else if (is(w, "ls") && hasParam) {
            m_overrides[param] = m_currentOverrideListId;
        }
        return;
    }
    if (d == Destination::FontTable && (is(w, "fname") || is(w, "falt"))) {
        setDestination(Destination::FontAlternate);
        m_fontAlternateBytes.clear();
        m_fontAlternateIsName = is(w, "fname");
        return;
    }
    if (d == Destination::FontTable) {
        // A new font entry resets the name being gathered. After 32768 fonts, further numbers get
        // no entry of their own.
        if (is(w, "f") && hasParam) {
            flushBytes();
            m_fontNameBytes.clear();
            m_fontName.clear();
            m_currentFontIndex = param;
            if (m_fonts.size() < 32768)
                m_fonts[param];
        } else if (is(w, "fcharset") && hasParam) {
            // A charset that maps to no code page leaves the font's code page unchanged.
            if (const int cp = codePageForCharset(param))
                m_fonts[m_currentFontIndex].codePage = cp;
        } else if (is(w, "cpg") && hasParam && param > 0) {
            m_fonts[m_currentFontIndex].codePage = param;
        }
        return;
    }
    if (d == Destination::ColorTable) {
        colorTableWord(w, param);
        return;
    }
    if (d == Destination::Picture) {
        pictureWord(w, hasParam, param);
        return;
    }
    if (d == Destination::ParagraphNumbering || is(w, "pn")) {
        // The numbering words belong to the paragraph of the group around {\*\pn …}.
        ParaState &p = m_stack.size() >= 2 ? m_stack[m_stack.size() - 2].para : m_stack.back().para;
        if (is(w, "pn")) {
            setDestination(Destination::ParagraphNumbering);
            // \pn alone gives a disc numbered from 1 until a style word changes it.
            p.pnStyle = QTextListFormat::ListDisc;
            p.pnStart = 1;
            return;
        }
        if (is(w, "pnlvlblt"))
            p.pnStyle = QTextListFormat::ListDisc;
        else if (is(w, "pndec"))
            p.pnStyle = QTextListFormat::ListDecimal;
        else if (is(w, "pnlcltr"))
            p.pnStyle = QTextListFormat::ListLowerAlpha;
        else if (is(w, "pnucltr"))
            p.pnStyle = QTextListFormat::ListUpperAlpha;
        else if (is(w, "pnlcrm"))
            p.pnStyle = QTextListFormat::ListLowerRoman;
        else if (is(w, "pnucrm"))
            p.pnStyle = QTextListFormat::ListUpperRoman;
        else if (is(w, "pnlvlcont"))
            p.pnContinue = true;
        else if (is(w, "pnlvl") && hasParam)
            p.pnLevel = std::clamp(param - 1, 0, 8);
        else if (is(w, "pnstart") && hasParam)
            p.pnStart = std::clamp(param, 0, 32767);
        else if (is(w, "pntxtb") || is(w, "pntxta"))
            setDestination(Destination::Skip);
        return;
    }
    // Other words inside a field instruction, an object or a level text are ignored.
    if (d == Destination::FieldInstruction || d == Destination::Object || d == Destination::ListLevelText)
        return;

    // Document properties.
    if (is(w, "ansicpg")) {
        // A code page is accepted only if a codec name is known for it. Otherwise the earlier one
        // stays.
        if (hasParam && !codecNameForCodePage(param).isEmpty())
            m_documentCodePage = param;
        return;
    }
    if (is(w, "mac")) {
        m_documentCodePage = 10000;
        return;
    }
    if (is(w, "pc")) {
        m_documentCodePage = 437;
        return;
    }
    if (is(w, "pca")) {
        m_documentCodePage = 850;
        return;
    }
    if (is(w, "deff") && hasParam) {
        m_defaultFont = param;
        return;
    }

    // Inside a footnote kept in the text, the note's own paragraph and table words would break
    // the paragraph (or the table cell) its mark stands in: they are passed over.
    if (m_footnoteDepth >= 0 && d == Destination::Normal) {
        static const QByteArrayList paragraphWords = {"pard", "intbl", "itap", "trowd", "cell", "nestcell", "row", "nestrow",
                                                      "nesttableprops", "page", "sect", "sectd"};
        if (paragraphWords.contains(w.toByteArray()))
            return;
    }

    // Character formatting.
    CharState &c = g.chr;
    // \plain resets the character format but keeps the language and any link around the text, and
    // inside a footnote it keeps the smaller size.
    if (is(w, "plain")) {
        flushBytes();
        const int lang = c.language;
        const QString href = c.href;
        c = CharState();
        c.language = lang;
        c.href = href;
        if (m_footnoteDepth >= 0)
            c.halfPoints = std::max(2, c.halfPoints * 3 / 4); // the note stays smaller
    } else if (is(w, "f") && hasParam) {
        flushBytes();
        c.font = param;
    } else if (is(w, "fs") && hasParam) {
        // The size is clamped between 2 and 3276 half-points.
        c.halfPoints = std::clamp(param, 2, 3276);
    } else if (is(w, "b")) {
        c.bold = on;
    } else if (is(w, "i")) {
        c.italic = on;
    } else if (is(w, "ul") || is(w, "ulw") || is(w, "uldb") || is(w, "ulth")) {
        c.underline = on ? QTextCharFormat::SingleUnderline + 1 : 0;
    } else if (is(w, "uld") || is(w, "ulthd")) {
        c.underline = on ? QTextCharFormat::DotLine + 1 : 0;
    } else if (is(w, "uldash") || is(w, "ulldash") || is(w, "ulthdash")) {
        c.underline = on ? QTextCharFormat::DashUnderline + 1 : 0;
    } else if (is(w, "uldashd") || is(w, "ulthdashd")) {
        c.underline = on ? QTextCharFormat::DashDotLine + 1 : 0;
    } else if (is(w, "uldashdd") || is(w, "ulthdashdd")) {
        c.underline = on ? QTextCharFormat::DashDotDotLine + 1 : 0;
    } else if (is(w, "ulwave") || is(w, "ulhwave") || is(w, "ululdbwave")) {
        c.underline = on ? QTextCharFormat::WaveUnderline + 1 : 0;
    } else if (is(w, "ulnone")) {
        c.underline = 0;
    } else if (is(w, "strike") || is(w, "striked")) {
        c.strike = on;
    } else if (is(w, "super")) {
        c.vertical = on ? 1 : 0;
    } else if (is(w, "sub")) {
        c.vertical = on ? 2 : 0;
    } else if (is(w, "nosupersub")) {
        c.vertical = 0;
    } else if (is(w, "up")) {
        c.raise = hasParam ? std::clamp(param, 0, 3276) : 6;
    } else if (is(w, "dn")) {
        c.raise = -(hasParam ? std::clamp(param, 0, 3276) : 6);
    } else if (is(w, "cf") && hasParam) {
        c.foreground = param;
    } else if (is(w, "cb") && hasParam) {
        // \cb and \highlight share the background slot. The one read last decides both the colour
        // and whether it is a highlight.
        c.background = param;
        c.highlight = false;
    } else if (is(w, "highlight") && hasParam) {
        c.background = param;
        c.highlight = true;
    } else if (is(w, "caps")) {
        c.caps = on;
    } else if (is(w, "v")) {
        c.hidden = on;
    } else if (is(w, "lang") && hasParam) {
        c.language = param;
    }
    // Paragraph formatting.
    else if (is(w, "pard")) {
        // \pard resets the group's whole paragraph state, including its table flags, so text after
        // it is outside any table unless \intbl follows.
        g.para = ParaState();
    } else if (is(w, "ql")) {
        g.para.alignment = Qt::AlignLeft;
    } else if (is(w, "qr")) {
        g.para.alignment = Qt::AlignRight;
    } else if (is(w, "qc")) {
        g.para.alignment = Qt::AlignHCenter;
    } else if (is(w, "qj") || is(w, "qd")) {
        g.para.alignment = Qt::AlignJustify;
    } else if (is(w, "li") && hasParam) {
        g.para.li = std::clamp(param, -31680, 31680);
    } else if (is(w, "ri") && hasParam) {
        g.para.ri = std::clamp(param, -31680, 31680);
    } else if (is(w, "fi") && hasParam) {
        g.para.fi = std::clamp(param, -31680, 31680);
    } else if (is(w, "sb") && hasParam) {
        g.para.sb = std::clamp(param, 0, 31680);
    } else if (is(w, "sa") && hasParam) {
        g.para.sa = std::clamp(param, 0, 31680);
    } else if (is(w, "sl") && hasParam) {
        g.para.sl = std::clamp(param, -31680, 31680);
    } else if (is(w, "slmult") && hasParam) {
        g.para.slMult = param != 0;
    } else if (is(w, "tqr")) {
        g.para.nextTabType = QTextOption::RightTab;
    } else if (is(w, "tqc")) {
        g.para.nextTabType = QTextOption::CenterTab;
    } else if (is(w, "tqdec")) {
        g.para.nextTabType = QTextOption::DelimiterTab;
    } else if ((is(w, "tx") || is(w, "tb")) && hasParam) {
        if (g.para.tabs.size() < 64) {
            QTextOption::Tab tab(std::clamp(param, 0, 31680) / 15.0, g.para.nextTabType);
            if (g.para.nextTabType == QTextOption::DelimiterTab)
                tab.delimiter = u'.';
            g.para.tabs.append(tab);
        }
        g.para.nextTabType = QTextOption::LeftTab;
    } else if (is(w, "cbpat") && hasParam) {
        g.para.shading = param;
    } else if (is(w, "ls") && hasParam) {
        g.para.ls = param;
    } else if (is(w, "ilvl") && hasParam) {
        g.para.ilvl = param;
    } else if (is(w, "intbl")) {
        // \intbl keeps a depth already given by \itap and otherwise sets 1.
        g.para.inTable = true;
        if (g.para.nesting == 0)
            g.para.nesting = 1;
    } else if (is(w, "itap") && hasParam) {
        // \itap0 takes the paragraph out of all tables.
        g.para.nesting = std::clamp(param, 0, RtfReader::MaxTableDepth);
        g.para.inTable = g.para.nesting > 0;
    } else if (is(w, "pagebb")) {
        g.para.pageBreakBefore = true;
    }
    // Tables.
    else if (is(w, "trowd")) {
        // A new row definition begins with no cell edges. At most 64 are kept.
        m_cellx.clear();
    } else if (is(w, "cellx") && hasParam) {
        if (m_cellx.size() < 64)
            m_cellx.append(std::clamp(param, 0, 2000000));
    } else if (is(w, "cell") || is(w, "nestcell")) {
        flushBytes();
        // A \cell with no \intbl before it still ends a cell of a table at depth 1 at least.
        if (!g.para.inTable) {
            g.para.inTable = true;
            g.para.nesting = std::max(1, g.para.nesting);
        }
        endCell();
    } else if (is(w, "row") || is(w, "nestrow")) {
        endRow();
    } else if (is(w, "nesttableprops")) {
        // The row definition of a nested row comes after its cells; its words are read as usual.
    }
    // Special characters and breaks.
    else if (d == Destination::Normal) {
        // A \par inside a footnote becomes a space, so the note stays within one paragraph.
        if (is(w, "par") && m_footnoteDepth >= 0) {
            flushBytes();
            appendChar(u' '); // the note's paragraphs run on inside its brackets
        } else if (is(w, "par")) {
            endParagraph();
        } else if (is(w, "line")) {
            flushBytes();
            appendChar(0x2028);
        } else if (is(w, "page")) {
            endParagraph();
            // The break is set on the group's paragraph state, so the paragraph that follows
            // starts on a new page.
            g.para.pageBreakBefore = true;
        } else if (is(w, "sect")) {
            endParagraph();
        } else if (is(w, "tab")) {
            flushBytes();
            appendChar(u'\t');
        } else if (is(w, "emdash")) {
            flushBytes();
            appendChar(0x2014);
        } else if (is(w, "endash")) {
            flushBytes();
            appendChar(0x2013);
        } else if (is(w, "emspace")) {
            flushBytes();
            appendChar(0x2003);
        } else if (is(w, "enspace")) {
            flushBytes();
            appendChar(0x2002);
        } else if (is(w, "qmspace")) {
            flushBytes();
            appendChar(0x2005);
        } else if (is(w, "bullet")) {
            flushBytes();
            appendChar(0x2022);
        } else if (is(w, "lquote")) {
            flushBytes();
            appendChar(0x2018);
        } else if (is(w, "rquote")) {
            flushBytes();
            appendChar(0x2019);
        } else if (is(w, "ldblquote")) {
            flushBytes();
            appendChar(0x201C);
        } else if (is(w, "rdblquote")) {
            flushBytes();
            appendChar(0x201D);
        } else if (is(w, "zwj")) {
            flushBytes();
            appendChar(0x200D);
        } else if (is(w, "zwnj")) {
            flushBytes();
            appendChar(0x200C);
        } else if (is(w, "zwbo")) {
            flushBytes();
            appendChar(0x200B);
        } else if (is(w, "ltrmark")) {
            flushBytes();
            appendChar(0x200E);
        } else if (is(w, "rtlmark")) {
            flushBytes();
            appendChar(0x200F);
        }
    }
}

} // namespace

// Leading blanks are skipped, then the input must begin with "{\rtf". The letters match in either
// case through |0x20, so "{\RTF" matches too.
bool RtfReader::looksLikeRtf(QByteArrayView bytes)
{
    qsizetype i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\t'))
        ++i;
    if (bytes.size() - i < 5)
        return false;
    return bytes[i] == '{' && bytes[i + 1] == '\\' && (bytes[i + 2] | 0x20) == 'r' && (bytes[i + 3] | 0x20) == 't'
           && (bytes[i + 4] | 0x20) == 'f';
}

// Returns false, and sets error when asked, only if the input does not look like RTF. Anything
// that does is read, and its problems become warnings.
bool RtfReader::read(QByteArrayView rtf, QTextDocument *document, QString *error, QStringList *warnings)
{
    if (!looksLikeRtf(rtf)) {
        if (error)
            *error = rtf.isEmpty() ? QStringLiteral("the document is empty")
                                   : QStringLiteral("the document does not begin with {\\rtf");
        return false;
    }
    Reader reader(rtf, document, warnings);
    reader.run();
    return true;
}

bool RtfReader::readText(QByteArrayView rtf, QString *text)
{
    // The text is cleared even when the input is rejected, so a false return leaves it empty.
    text->clear();
    if (!looksLikeRtf(rtf))
        return false;
    // Room for the text at once: a long body's text grown step by step is copied each time.
    text->reserve(rtf.size() * 2 / 3);
    Reader reader(rtf, text);
    reader.run();
    return true;
}

} // namespace velkora::richedit
