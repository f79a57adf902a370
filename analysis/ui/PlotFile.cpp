#include "analysis/ui/PlotFile.h"

#include <QApplication>
#include <QFileInfo>
#include <QSvgGenerator>
#include <qcustomplot.h>

#include <cerrno>
#include <cstdio>

void SetupLogPlotAxis(QCPAxis* axis, const QString& label)
{
    axis->setScaleType(QCPAxis::stLogarithmic);
    QSharedPointer<QCPAxisTickerLog> ticker(new QCPAxisTickerLog);
    ticker->setLogBase(10);
    ticker->setSubTickCount(8);
    axis->setTicker(ticker);
    axis->setNumberFormat("eb");
    axis->setNumberPrecision(0);
    axis->setLabel(label);
    axis->grid()->setSubGridVisible(true);
    axis->grid()->setPen(QPen(QColor(0x90, 0x90, 0x90), 0, Qt::SolidLine));
    axis->grid()->setSubGridPen(QPen(QColor(0xDD, 0xDD, 0xDD), 0, Qt::DotLine));
}

void PlaceLegendBeside(QCustomPlot* plot, const QFont& font)
{
    plot->legend->setVisible(true);
    QFont legendFont = font;
    legendFont.setPointSizeF(legendFont.pointSizeF() * 0.85);
    plot->legend->setFont(legendFont);
    plot->legend->setFillOrder(QCPLayoutGrid::foRowsFirst);
    plot->legend->setWrap(12);
    plot->legend->setRowSpacing(-2);
    plot->axisRect()->insetLayout()->take(plot->legend);
    auto* legendCell = new QCPLayoutGrid;
    plot->plotLayout()->addElement(0, 1, legendCell);
    legendCell->addElement(0, 0, plot->legend);
    legendCell->addElement(1, 0, new QCPLayoutElement(plot)); // pushes the legend to the top
    legendCell->setRowStretchFactor(0, 0.001);
    plot->plotLayout()->setColumnStretchFactor(1, 0.001);
    legendCell->setMargins(QMargins(0, 8, 6, 0));
}

QString RenderPlotFile(const QString& fileName, int width, int height, const QString& title,
                       const std::function<QCustomPlot*(std::unique_ptr<QWidget>& holder)>& make)
{
    if (width < 100 || height < 100 || width > 20000 || height > 20000)
        return QStringLiteral("plot size %1 x %2 is outside 100 .. 20000 pixels").arg(width).arg(height);
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg"))
        return QStringLiteral("plot file %1: the name must end in .png or .svg").arg(fileName);

    // A command-line tool has no application object: make an offscreen one
    // for the time of the drawing.
    std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance()) {
        // Qt's own notices (an unset runtime folder and the like) are no
        // concern of a command-line user; its errors still reach standard
        // error under the tool's name.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                             text.toLocal8Bit().constData());
        });
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "zvam_plot";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return QStringLiteral("plot file %1: drawing needs a Qt GUI application").arg(fileName);
    }

    QString error;
    {
        std::unique_ptr<QWidget> holder;
        QCustomPlot* plot = make(holder);
        plot->resize(width, height);
        // A file is drawn once: smooth markers and lines.
        plot->setAntialiasedElements(QCP::aePlottables | QCP::aeScatters | QCP::aeItems);
        if (suffix == QLatin1String("png")) {
            if (!plot->savePng(fileName, width, height, 1.0))
                error = QStringLiteral("plot file %1 could not be written").arg(fileName);
        } else {
            QSvgGenerator svg;
            svg.setFileName(fileName);
            svg.setSize(QSize(width, height));
            svg.setViewBox(QRect(0, 0, width, height));
            svg.setTitle(title);
            QCPPainter painter;
            if (!painter.begin(&svg)) {
                error = QStringLiteral("plot file %1 could not be written").arg(fileName);
            } else {
                painter.setMode(QCPPainter::pmVectorized);
                painter.setMode(QCPPainter::pmNoCaching);
                plot->toPainter(&painter, width, height);
                painter.end();
                if (!QFileInfo::exists(fileName) || QFileInfo(fileName).size() == 0)
                    error = QStringLiteral("plot file %1 could not be written").arg(fileName);
            }
        }
    }
    return error;
}
