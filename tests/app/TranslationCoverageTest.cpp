// Every Chinese text the program can show goes through the translation and has an English
// translation: the .ts file is complete, and no Chinese literal of the interface code bypasses
// tr() or QCoreApplication::translate, except the stored values and file names listed here.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <set>

namespace {

// Root of the source tree, a string literal set by the build without a closing slash, as the
// callers add their own. Both tests read the tree at run time, so it has to exist where they run.
const QString kSourceDir = QStringLiteral(SONAVERK_SOURCE_DIR);

// One character between U+3400 and U+9FFF is enough. Full-width punctuation such as U+FF1A lies
// outside the range, so a text made only of that does not count as Chinese.
bool CarriesChinese(const QString& text) {
    static const QRegularExpression han(QStringLiteral("[\\x{3400}-\\x{9fff}]"));
    return han.match(text).hasMatch();
}

// Decodes as UTF-8, without which the Chinese literals would not match the character range. A file
// that cannot be opened gives an empty text.
QString ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Chinese literals that are not interface texts: what the program stores or names on disk, and
// the task texts of the Qt-free task model, which are translated where they are shown.
const std::set<std::pair<QString, QString>> kStoredOrTranslatedWhereShown = {
    {QStringLiteral("app/ExportFolder.cpp"), QStringLiteral("岚音语音聊天录音导出的文件")},
    {QStringLiteral("tasks/CTriggerTask.cpp"), QStringLiteral("名称")},
    {QStringLiteral("tasks/CTriggerTask.cpp"), QStringLiteral("开始时间")},
    {QStringLiteral("tasks/CTriggerTask.cpp"), QStringLiteral("启动模式")},
    {QStringLiteral("tasks/CTriggerTask.cpp"), QStringLiteral("状态")},
    {QStringLiteral("tasks/CTriggerTask.cpp"), QStringLiteral("触发模式")},
    {QStringLiteral("tasks/CTriggerTask.cpp"), QStringLiteral("时长")},
    {QStringLiteral("tasks/CTriggerTask.cpp"), QStringLiteral("比特率")},
    {QStringLiteral("tasks/CTriggerTask.cpp"), QStringLiteral("采样率")},
    {QStringLiteral("tasks/CTriggerTask.cpp"), QStringLiteral("声道")},
    {QStringLiteral("tasks/CTriggerTask.cpp"), QStringLiteral("格式")},
    {QStringLiteral("tasks/TaskText.h"), QStringLiteral("每天")},
    {QStringLiteral("tasks/TaskText.cpp"), QStringLiteral("未执行")},
    {QStringLiteral("tasks/TaskText.cpp"), QStringLiteral("执行中")},
    {QStringLiteral("tasks/TaskText.cpp"), QStringLiteral("有冲突")},
    {QStringLiteral("tasks/TaskText.cpp"), QStringLiteral("已完成")},
    {QStringLiteral("tasks/TaskText.cpp"), QStringLiteral("麦克风")},
    {QStringLiteral("tasks/TaskText.cpp"), QStringLiteral("系统声音")},
    {QStringLiteral("tasks/TaskText.cpp"), QStringLiteral("麦克风和系统声音")},
    // A mark's default name, stored in the mark store and written into the file.
    {QStringLiteral("app/RecordingController.cpp"), QStringLiteral("标记 %1")},
};

// The source without comments, keeping string literals (and line breaks) as they are.
QString WithoutComments(const QString& source) {
    QString out;
    out.reserve(source.size());
    // Strings and character literals have states of their own so that "a//b" is not cut as a
    // comment and '"' does not open a string.
    enum { Code, Line, Block, String, Char } state = Code;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        // A null character stands in after the last one, so the two-character checks never read
        // past the end.
        const QChar next = i + 1 < source.size() ? source[i + 1] : QChar();
        switch (state) {
        case Code:
            if (c == u'/' && next == u'/') {
                state = Line;
                continue;
            }
            if (c == u'/' && next == u'*') {
                state = Block;
                ++i;
                continue;
            }
            if (c == u'"')
                state = String;
            else if (c == u'\'')
                state = Char;
            out += c;
            break;
        case Line:
            if (c == u'\n') {
                // The line break outlives the comment it ends, so the code on the next line is not
                // joined to this one.
                state = Code;
                out += c;
            }
            break;
        case Block:
            if (c == u'*' && next == u'/') {
                state = Code;
                ++i;
            } else if (c == u'\n') {
                out += c;
            }
            break;
        case String:
        case Char:
            out += c;
            // The escaped character is copied together with its backslash, so the quote in \" does
            // not end the literal.
            if (c == u'\\') {
                out += next;
                ++i;
            } else if ((state == String && c == u'"') || (state == Char && c == u'\'')) {
                state = Code;
            }
            break;
        }
    }
    return out;
}

// True when the literal at `at` is an argument of a translation call or marker that is still
// open there.
bool InsideTranslation(const QString& code, qsizetype at) {
    // The word boundary keeps names that merely end in a marker, such as str(, from counting as
    // tr(.
    static const QRegularExpression marker(
        QStringLiteral("\\b(tr|translate|QT_TR_NOOP|QT_TRANSLATE_NOOP|QT_TRANSLATE_NOOP3)\\s*\\("));
    // Only the 200 characters before the literal are searched, so a call whose marker stands
    // further back is not recognised.
    const qsizetype from = std::max<qsizetype>(0, at - 200);
    const QString before = code.mid(from, at - from);
    qsizetype open = -1;
    // The last marker before the literal wins, and `open` ends up just behind its opening
    // parenthesis.
    for (auto it = marker.globalMatch(before); it.hasNext();)
        open = it.next().capturedEnd();
    if (open < 0)
        return false;
    // Starts at 1 for the marker's own parenthesis. In tr("A") + "B" the depth is back at 0 before
    // "B", which is therefore outside; in tr(x ? "A" : "B") it is still 1 there.
    int depth = 1;
    for (qsizetype i = open; i < before.size(); ++i) {
        if (before[i] == u'(')
            ++depth;
        else if (before[i] == u')')
            --depth;
    }
    return depth > 0;
}

// Walks the .ts file as a stream and relies on its element order: a context's name comes before
// its messages, and each source before its translation, so `context` and `source` hold the right
// values when a translation is reached.
TEST(TranslationCoverageTest, EveryChineseSourceTextHasAnEnglishTranslation) {
    QFile ts(kSourceDir + QStringLiteral("/resources/translations/sonaverk_en.ts"));
    ASSERT_TRUE(ts.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&ts);
    QString context;
    QString source;
    int messages = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // The attribute has to be read first, because readElementText moves the reader on to
            // the end tag. Qt marks entries that are not in force with a type such as
            // "unfinished"; a finished one has none.
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            const QString translation = xml.readElementText();
            if (!CarriesChinese(source))
                continue;
            ++messages;
            EXPECT_TRUE(type.isEmpty() && !translation.isEmpty())
                << context.toStdString() << ": " << source.toStdString() << " ("
                << type.toStdString() << ")";
            EXPECT_FALSE(CarriesChinese(translation))
                << context.toStdString() << ": " << translation.toStdString();
        }
    }
    // atEnd() is also true after a parse error, so a damaged file would end the loop early and
    // look complete without this check.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Keeps the test from passing on a file in which hardly any message was found.
    EXPECT_GT(messages, 100);
}

TEST(TranslationCoverageTest, NoChineseLiteralBypassesTheTranslation) {
    // Group 1 is the text between the quotes as spelled in the source, escapes undecoded, so an
    // entry in the exception list must use the same spelling. Adjacent literals that C++ would
    // join are matched one by one.
    static const QRegularExpression literal(
        QStringLiteral("(?:u8|u|U|L)?\"((?:[^\"\\\\\\n]|\\\\.)*)\""));
    int files = 0;
    for (const char* folder : {"app", "windows", "library", "tasks"}) {
        // Without the Subdirectories flag only files directly in the four folders are visited; a
        // new subfolder would need its own entry.
        QDirIterator it(kSourceDir + QLatin1Char('/') + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(kSourceDir).relativeFilePath(path);
            const QString code = WithoutComments(ReadFile(path));
            ++files;
            for (auto match = literal.globalMatch(code); match.hasNext();) {
                const auto found = match.next();
                const QString text = found.captured(1);
                if (!CarriesChinese(text) || InsideTranslation(code, found.capturedStart()))
                    continue;
                // The exception holds for the pair of file and text: the same words in another
                // file still fail.
                EXPECT_TRUE(kStoredOrTranslatedWhereShown.count({relative, text}) > 0)
                    << relative.toStdString() << ": \"" << text.toStdString()
                    << "\" is shown untranslated";
            }
        }
    }
    // A wrong source path would find no files and so no offending literal; the minimum turns that
    // into a failure.
    EXPECT_GT(files, 40);
}

} // namespace
