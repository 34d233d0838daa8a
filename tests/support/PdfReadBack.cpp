/*
 * Runs the poppler command line tools on a PDF and turns their output into page texts, document
 * fields, font lines and word boxes. Each reader goes through run(), which throws when a tool
 * fails, so a broken PDF shows up as an exception and not as an empty result.
 */
#include "PdfReadBack.h"

#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <stdexcept>

namespace {

// A program that cannot start, one that takes over 60 seconds, a crash and a non-zero exit code
// all end in the same exception, with the tool's error output in its text.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error((program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) +
                                  QStringLiteral(" failed: ") + QString::fromUtf8(p.readAllStandardError()))
                                     .toStdString());
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

QString PdfToolsMissing() {
    for (const char* tool : {"pdftotext", "pdfinfo", "pdffonts"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed (Debian package poppler-utils, scripts/setup-deps.sh)")
                .arg(QString::fromLatin1(tool));
    return QString();
}

// For the key "Pages", the line "Pages:   3" gives "3". The colon is part of the match, so "Page"
// does not find "Page size:". A missing field gives an empty string.
QString PdfInfoField(const QString& path, const QString& key) {
    const QStringList lines = run(QStringLiteral("pdfinfo"), {path}).split(QLatin1Char('\n'));
    for (const QString& line : lines)
        if (line.startsWith(key + QLatin1Char(':')))
            return line.mid(key.size() + 1).trimmed();
    return QString();
}

// Gives 0 when the field is missing or is not a number.
int PdfPageCount(const QString& path) {
    return PdfInfoField(path, QStringLiteral("Pages")).toInt();
}

QStringList PdfPageTexts(const QString& path) {
    QStringList pages = run(QStringLiteral("pdftotext"),
                            {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")})
                            .split(QLatin1Char('\f'));
    // Two pages come as "a\fb\f" and split into three pieces, the last one empty. Only one piece
    // is removed, so a blank last page still counts.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast(); // the form feed after the last page
    return pages;
}

QStringList PdfFonts(const QString& path) {
    QStringList lines = run(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.mid(2);
}

PdfWords PdfWordBoxes(const QString& path) {
    const QString xhtml =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    PdfWords out;
    QXmlStreamReader xml(xhtml);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            out.Pages.push_back(
                {a.value(QLatin1String("width")).toDouble(), a.value(QLatin1String("height")).toDouble()});
        } else if (xml.name() == QLatin1String("word")) {
            PdfWord w;
            // A page's element comes before its words, so the number of pages so far is this
            // word's page, counted from 1.
            w.Page = int(out.Pages.size());
            w.XMin = a.value(QLatin1String("xMin")).toDouble();
            w.YMin = a.value(QLatin1String("yMin")).toDouble();
            w.XMax = a.value(QLatin1String("xMax")).toDouble();
            w.YMax = a.value(QLatin1String("yMax")).toDouble();
            // Reads on to the word's end tag, and the loop continues from there.
            w.Text = xml.readElementText();
            out.Words.push_back(w);
        }
    }
    // The loop also ends on malformed XML, which would otherwise pass for a shorter document.
    if (xml.hasError())
        throw std::runtime_error(("pdftotext -bbox: " + xml.errorString()).toStdString());
    return out;
}

QString PdfWords::pageText(int page) const {
    QStringList words;
    for (const PdfWord& w : Words)
        if (w.Page == page)
            words << w.Text;
    return words.join(QLatin1Char(' '));
}

// The match is exact and case-sensitive. The pointer leads into Words and lasts only as long as
// that vector is unchanged.
const PdfWord* PdfWords::find(const QString& text, int page) const {
    for (const PdfWord& w : Words)
        if (w.Text == text && (page == 0 || w.Page == page))
            return &w;
    return nullptr;
}
