#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace kavel {

// The about box: the product name, the web-site link and the maker's notice. Created on first
// use and kept.
class AboutDialog : public QDialog {
public:
    // openLocation opens the link (empty: the desktop's web browser).
    AboutDialog(QWidget* parent, std::function<void(const QString&)> openLocation = {});

    QLabel* lblProduct = nullptr;
    QLabel* lblWebSite = nullptr;
    QPushButton* btnOk = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetLinkColour(const QColor& colour);

    std::function<void(const QString&)> openLocation_;
};

}  // namespace kavel
