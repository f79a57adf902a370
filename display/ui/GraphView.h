#pragma once
// Shows the graph image. All drawing happens in the image during the display
// tick; this widget only copies the image to the screen.

#include <QWidget>

class TGraphImage;

class TGraphView : public QWidget {
    Q_OBJECT
public:
    /// graph must outlive the widget.
    explicit TGraphView(TGraphImage& graph, QWidget* parent = nullptr);

    /// Schedules a paint of the columns drawn into the image since the last
    /// call: a display tick copies the swept part and the cursor, not the
    /// whole picture.
    void ShowChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TGraphImage& graph_;
};
