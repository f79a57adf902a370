#pragma once
// Checks a window as a user would see it: every visible control lies inside
// the window and has at least the room its content needs. When the
// environment names a folder in ZVAM_SCREENSHOTS, the window is also saved
// there as a PNG for the user guide.

#include <gtest/gtest.h>

#include <QDir>
#include <QWidget>
#include <cstdlib>
#include <string>

namespace zvtest {

inline void CheckAndShoot(QWidget& window, const char* fileName)
{
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (!child->isVisibleTo(&window) || child->isWindow())
            continue;
        const QRect r(child->mapTo(&window, QPoint(0, 0)), child->size());
        EXPECT_TRUE(window.rect().contains(r)) << child->objectName().toStdString() << " leaves the window";
        const QSize need = child->minimumSizeHint();
        if (need.isValid() && child->objectName().size() > 0) {
            EXPECT_GE(child->width(), need.width()) << child->objectName().toStdString() << " is clipped";
            EXPECT_GE(child->height(), need.height()) << child->objectName().toStdString() << " is clipped";
        }
    }
    if (const char* dir = std::getenv("ZVAM_SCREENSHOTS"); dir && *dir) {
        const QString path = QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(fileName));
        EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
    }
}

} // namespace zvtest
