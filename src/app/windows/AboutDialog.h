#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kavel {

class Prompter;
struct DesktopServices;

// The about box: the product name, the web-site link and the maker's notice. Created on first
// use and kept.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    // services open the link, prompter says when they could not; both outlive the dialog.
    AboutDialog(QWidget* parent, const DesktopServices& services, Prompter& prompter);

    QLabel* lblProduct = nullptr;
    QLabel* lblWebSite = nullptr;
    QPushButton* btnOk = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetLinkColour(const QColor& colour);

    const DesktopServices& services_;
    Prompter& prompter_;
};

}  // namespace kavel
