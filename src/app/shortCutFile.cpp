/*
 * Reads and writes the bindings as XML and joins that to the manager's load and save. A file is
 * read whole into memory, where its size and then its markup are checked before the XML parser
 * sees it. Parsed bindings are collected first and reach the list only when the document ended
 * without an error. The result codes travel up to the manager, which turns failures into warnings
 * and, on loading its own file, upgrades a version 1.0 list before repairing it.
 */
#include "app/shortCutFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cstring>
#include <memory>
#include <vector>

#include "app/shortCutManager.h"
#include "platform/FileStream.h"
#include "platform/UiServices.h"

namespace {

constexpr const char* kSetName = "ショートカット集";
constexpr const char* kReadFailed = "%sの読み込みに失敗しました (err=%d)";
constexpr const char* kReadError = "%s読み込み中にエラーが検出されました (err=%d)";
constexpr const char* kWriteFailed = "%sの書き込みに失敗しました (err=%d)";

// The pattern must hold both %s and %d: find answers npos for a missing one, and replace then
// throws std::out_of_range.
std::string formatWarning(const char* pattern, int32_t code) {
    std::string text = pattern;
    text.replace(text.find("%s"), 2, kSetName);
    text.replace(text.find("%d"), 2, std::to_string(code));
    return text;
}

// Accepts true and false in any case, or an integer where nonzero is true. The result says whether
// the attribute was there and readable, not what it holds: "0" answers true with value false,
// while "yes" answers false.
bool readBool(const QXmlStreamAttributes& attrs, const char* name, bool& value) {
    if (!attrs.hasAttribute(name)) return false;
    const QString text = attrs.value(name).toString().trimmed();
    if (text.compare("true", Qt::CaseInsensitive) == 0) return value = true, true;
    if (text.compare("false", Qt::CaseInsensitive) == 0) return value = false, true;
    bool ok = false;
    const int number = text.toInt(&ok);
    value = number != 0;
    return ok;
}

bool readWord(const QXmlStreamAttributes& attrs, const char* name, uint16_t& value) {
    if (!attrs.hasAttribute(name)) return false;
    bool ok = false;
    const int number = attrs.value(name).toString().trimmed().toInt(&ok);
    // Only the low 16 bits stay, so 65537 reads as 1; text that is no number fails through ok.
    value = uint16_t(number); // stored as a 16-bit word
    return ok;
}

// One ShortCut element, held back until the whole document has parsed.
struct Binding {
    uint16_t command, key;
    bool shift, ctrl, alt;
};

// Whether the markup stays within the bounds of a bindings file, by one linear pass that
// counts start tags and the '=' between their quotes. Comments, processing
// instructions and character data are skipped. A document type declaration
// is refused: the program writes none, and one could declare default
// attributes that no count of the text would see.
bool withinMarkupBounds(const char* p, size_t n) {
    // Answers the index just past the end mark, or n when it never comes, so an unclosed comment
    // ends the scan and is left for the parser to refuse.
    auto skipPast = [&](size_t i, const char* end) {
        const size_t len = std::strlen(end);
        for (; i + len <= n; ++i)
            if (std::memcmp(p + i, end, len) == 0) return i + len;
        return n;
    };
    auto startsAt = [&](size_t i, const char* text) {
        const size_t len = std::strlen(text);
        return i + len <= n && std::memcmp(p + i, text, len) == 0;
    };
    int elements = 0;
    size_t i = 0;
    while (i < n) {
        const void* lt = std::memchr(p + i, '<', n - i);
        if (!lt) break;
        i = size_t(static_cast<const char*>(lt) - p);
        if (startsAt(i, "<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (startsAt(i, "<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (startsAt(i, "<?")) {
            i = skipPast(i + 2, "?>");
        } else if (startsAt(i, "<!")) {
            // Comments and CDATA also begin with "<!", so they have to be tested before this
            // branch or they would be refused as declarations.
            return false;
        } else {
            const bool start = !startsAt(i, "</");
            if (start && ++elements > kMaxShortCutElements) return false;
            int attributes = 0;
            // Inside a quoted value '=' and '>' are plain text: in <a b="x=>y"> one attribute is
            // counted and only the last '>' ends the tag.
            char quote = 0;
            for (++i; i < n; ++i) {
                const char c = p[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    if (++attributes > kMaxShortCutAttributes) return false;
                } else if (c == '>') {
                    ++i;
                    break;
                }
            }
        }
    }
    return true;
}

int32_t readShortCuts(QIODevice& device, CShortCutMngr& list) {
    QXmlStreamReader xml(&device);

    // The whole document is parsed before anything is appended, so a file
    // that breaks off half way adds no bindings.
    std::vector<Binding> bindings;
    int32_t result = SHORTCUT_FILE_OK;
    // Stays 1.0 when Info or a readable number is missing, which makes the manager treat the list
    // as one to upgrade.
    float version = 1.0f;
    bool root = false;
    int children = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (!root) {
            root = true; // its name is not examined
            continue;
        }
        const QStringView name = xml.name();
        const QXmlStreamAttributes attrs = xml.attributes();
        // Info counts only as the root's first child; a later one matches neither branch and is
        // skipped.
        if (children++ == 0 && name == u"Info") {
            if (attrs.hasAttribute("ShortCutVersion")) {
                bool ok = false;
                QString text = attrs.value("ShortCutVersion").toString().trimmed();
                float v = text.toFloat(&ok);
                // A decimal comma is tried second, so "1,01" reads as 1.01.
                if (!ok) v = QString(text).replace(',', '.').toFloat(&ok);
                if (ok) version = v;
            }
        } else if (name == u"ShortCut") {
            Binding b{};
            // One missing or unreadable attribute drops this binding alone and marks the result;
            // the others are still added.
            if (readWord(attrs, "Command", b.command) && readWord(attrs, "Key", b.key) &&
                readBool(attrs, "Shift", b.shift) && readBool(attrs, "Ctrl", b.ctrl) &&
                readBool(attrs, "Alt", b.alt))
                bindings.push_back(b);
            else
                result = SHORTCUT_FILE_BAD_ENTRY;
        }
        // Moves to the element's end tag, so nested elements are not taken for children of the
        // root.
        xml.skipCurrentElement();
    }
    // A well-formed root without child elements is refused too; the writer's Info element keeps
    // even an empty list readable.
    if (xml.hasError() || !root || children == 0) return SHORTCUT_FILE_UNREADABLE;

    list.FVersion = version;
    // The flags go in as alt, ctrl, shift, not in Binding's field order; all are bool, so a swap
    // would still compile.
    for (const Binding& b : bindings)
        list.setData(list.count(), smOther, false, b.alt, b.ctrl, b.shift, b.key, b.command, sbOther);
    return result;
}

} // namespace

int32_t ReadShortCutXml(const std::string& path, CShortCutMngr& list) {
    const std::unique_ptr<TFileStream> file = createFileStream(path, fmOpenRead | fmShareDenyWrite);
    if (!file) return SHORTCUT_FILE_UNREADABLE;
    const int64_t size = file->Size();
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (size < 0 || size > kMaxShortCutFileBytes) return SHORTCUT_FILE_UNREADABLE;
    std::vector<uint8_t> bytes(size_t(size) + 1); // never empty, so data() is a pointer
    if (!file->ReadBuffer(bytes.data(), size)) return SHORTCUT_FILE_UNREADABLE;
    return ReadShortCutXmlData(bytes.data(), size_t(size), list);
}

int32_t ReadShortCutXmlData(const uint8_t* data, size_t size, CShortCutMngr& list) {
    if (!data || size > size_t(kMaxShortCutFileBytes)) return SHORTCUT_FILE_UNREADABLE;
    if (!withinMarkupBounds(reinterpret_cast<const char*>(data), size)) return SHORTCUT_FILE_UNREADABLE;
    // fromRawData does not copy: the caller's bytes must stay in place until the parse below
    // returns.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return SHORTCUT_FILE_UNREADABLE;
    return readShortCuts(buffer, list);
}

int32_t WriteShortCutXml(const std::string& path, const CShortCutMngr& list) {
    // Written beside the target and renamed over it: a failed write keeps the
    // previous file.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return SHORTCUT_FILE_NOT_WRITTEN;
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument("1.0");
    xml.writeStartElement("ShortCuts");
    xml.writeEmptyElement("Info");
    // Differs from 1.0, so a file written here is not upgraded when it is loaded again.
    xml.writeAttribute("ShortCutVersion", "1.01");
    auto boolText = [](bool b) { return QStringLiteral("%1").arg(b ? "true" : "false"); };
    for (int i = 0; i < list.count(); ++i) {
        const CShortCutObj& o = *list.getObj(i);
        xml.writeEmptyElement("ShortCut");
        xml.writeAttribute("Command", QString::number(o.FCommand));
        xml.writeAttribute("Key", QString::number(o.FKey));
        xml.writeAttribute("Shift", boolText(o.FShift));
        xml.writeAttribute("Ctrl", boolText(o.FCtrl));
        xml.writeAttribute("Alt", boolText(o.FAlt));
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // After a writer error commit is not reached, and QSaveFile's destructor discards the
    // temporary file.
    if (xml.hasError() || !file.commit()) return SHORTCUT_FILE_NOT_WRITTEN;
    return SHORTCUT_FILE_OK;
}

void CShortCutMngr::load() {
    if (shortCutPath.empty() || !QFileInfo::exists(QString::fromStdString(shortCutPath))) {
        initShortCutAll();
        return;
    }
    // Only a file that was read says its version: the defaults that stand in
    // for an unreadable one are no older file to upgrade.
    if (load(shortCutPath, *this) != SHORTCUT_FILE_UNREADABLE && FVersion == 1.0f) upgradeFromV1();
    repairAfterLoad();
}

// Both failures warn but leave different lists: an unreadable file is replaced by the defaults, a
// bad entry keeps the bindings that could be read. Callers need the code to tell them apart.
int32_t CShortCutMngr::load(const std::string& path, CShortCutMngr& list) {
    const int32_t code = ReadShortCutXml(path, list);
    if (code == SHORTCUT_FILE_UNREADABLE) {
        showWarning(formatWarning(kReadFailed, code));
        list.initShortCutAll();
    } else if (code == SHORTCUT_FILE_BAD_ENTRY) {
        showWarning(formatWarning(kReadError, code));
    }
    return code;
}

bool CShortCutMngr::save() {
    // QSaveFile creates no folders, so a missing one would make the write fail.
    if (!shortCutPath.empty()) QDir().mkpath(QFileInfo(QString::fromStdString(shortCutPath)).absolutePath());
    return save(shortCutPath, *this);
}

bool CShortCutMngr::save(const std::string& path, CShortCutMngr& list) {
    const int32_t code = WriteShortCutXml(path, list);
    if (code == SHORTCUT_FILE_OK) return true;
    // The bindings just chosen stay in effect, and the writer left the
    // previous file in place: only the file is behind.
    showWarning(formatWarning(kWriteFailed, code));
    return false;
}
