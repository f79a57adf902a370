#include "analysis/ui/PlotFile.h"

#include <QApplication>
#include <QFileInfo>
#include <QSvgGenerator>
#include <qcustomplot.h>

#include <cerrno>
#include <cstdio>

void SetupLogPlotAxis(QCPAxis* Axis, const QString& Label)
{
    Axis->setScaleType(QCPAxis::stLogarithmic);
    QSharedPointer<QCPAxisTickerLog> ticker(new QCPAxisTickerLog);
    ticker->setLogBase(10);
    ticker->setSubTickCount(8);
    Axis->setTicker(ticker);
    Axis->setNumberFormat("eb");
    Axis->setNumberPrecision(0);
    Axis->setLabel(Label);
    Axis->grid()->setSubGridVisible(true);
    Axis->grid()->setPen(QPen(QColor(0x90, 0x90, 0x90), 0, Qt::SolidLine));
    Axis->grid()->setSubGridPen(QPen(QColor(0xDD, 0xDD, 0xDD), 0, Qt::DotLine));
}

void PlaceLegendBeside(QCustomPlot* Plot, const QFont& Font)
{
    Plot->legend->setVisible(true);
    QFont legendFont = Font;
    legendFont.setPointSizeF(legendFont.pointSizeF() * 0.85);
    Plot->legend->setFont(legendFont);
    Plot->legend->setFillOrder(QCPLayoutGrid::foRowsFirst);
    Plot->legend->setWrap(12);
    Plot->legend->setRowSpacing(-2);
    Plot->axisRect()->insetLayout()->take(Plot->legend);
    auto* legendCell = new QCPLayoutGrid;
    Plot->plotLayout()->addElement(0, 1, legendCell);
    legendCell->addElement(0, 0, Plot->legend);
    legendCell->addElement(1, 0, new QCPLayoutElement(Plot)); // pushes the legend to the top
    legendCell->setRowStretchFactor(0, 0.001);
    Plot->plotLayout()->setColumnStretchFactor(1, 0.001);
    legendCell->setMargins(QMargins(0, 8, 6, 0));
}

QString RenderPlotFile(const QString& FileName, int Width, int Height, const QString& Title,
                       const std::function<QCustomPlot*(std::unique_ptr<QWidget>& Holder)>& Make)
{
    if (Width < 100 || Height < 100 || Width > 20000 || Height > 20000)
        return QStringLiteral("plot size %1 x %2 is outside 100 .. 20000 pixels").arg(Width).arg(Height);
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg"))
        return QStringLiteral("plot file %1: the name must end in .png or .svg").arg(FileName);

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
        return QStringLiteral("plot file %1: drawing needs a Qt GUI application").arg(FileName);
    }

    QString error;
    {
        std::unique_ptr<QWidget> holder;
        QCustomPlot* plot = Make(holder);
        plot->resize(Width, Height);
        // A file is drawn once: smooth markers and lines.
        plot->setAntialiasedElements(QCP::aePlottables | QCP::aeScatters | QCP::aeItems);
        if (suffix == QLatin1String("png")) {
            if (!plot->savePng(FileName, Width, Height, 1.0))
                error = QStringLiteral("plot file %1 could not be written").arg(FileName);
        } else {
            QSvgGenerator svg;
            svg.setFileName(FileName);
            svg.setSize(QSize(Width, Height));
            svg.setViewBox(QRect(0, 0, Width, Height));
            svg.setTitle(Title);
            QCPPainter painter;
            if (!painter.begin(&svg)) {
                error = QStringLiteral("plot file %1 could not be written").arg(FileName);
            } else {
                painter.setMode(QCPPainter::pmVectorized);
                painter.setMode(QCPPainter::pmNoCaching);
                plot->toPainter(&painter, Width, Height);
                painter.end();
                if (!QFileInfo::exists(FileName) || QFileInfo(FileName).size() == 0)
                    error = QStringLiteral("plot file %1 could not be written").arg(FileName);
            }
        }
    }
    return error;
}
