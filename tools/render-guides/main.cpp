// Renders a Markdown guide of the repository into the PDF the program opens
// from its folder: render-guides <guide.md> <guide.pdf>. Runs at build
// time with the offscreen platform; the output depends only on the text.

#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: render-guides <guide.md> <guide.pdf>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "render-guides: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument doc;
    doc.setMarkdown(QString::fromUtf8(in.readAll()));

    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    pdf.setResolution(300);
    pdf.setCreator(QStringLiteral("VeskVNA2"));
    pdf.setTitle(doc.metaInformation(QTextDocument::DocumentTitle));
    // Without a page size of its own the document is laid out on the
    // writer's page at screen scale, so point sizes print as points.
    doc.print(&pdf);
    return 0;
}
