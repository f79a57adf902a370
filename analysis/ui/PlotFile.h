#pragma once
// What the tool's plots share: log axes with decade grid lines, and writing
// a plot to a PNG or SVG file without a window, under an offscreen Qt
// application when the program has none (a command-line tool).

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QCPAxis;
class QCustomPlot;

/// A base-10 logarithmic axis with decade ticks, the sub-decade grid and Label.
void SetupLogPlotAxis(QCPAxis* axis, const QString& label);

/// Moves the legend right of the plot into its own column, in a smaller
/// Font, wrapped after twelve rows: two dozen traces never cover the curves.
void PlaceLegendBeside(QCustomPlot* plot, const QFont& font);

/// Makes the view with Make (which keeps the widget in Holder and returns its
/// plot) and writes the plot to FileName (".png" or ".svg", any case) at
/// Width x Height pixels. Returns an empty text, or why nothing was written.
QString RenderPlotFile(const QString& fileName, int width, int height, const QString& title,
                       const std::function<QCustomPlot*(std::unique_ptr<QWidget>& holder)>& make);
