#pragma once

#include <QSlider>

namespace kavel {

// A horizontal seek bar that also marks a chosen part of its range (the trim editor's start
// to end) as a band over its groove. An empty selection (first == last) marks nothing.
class SelectionSlider : public QSlider {
    Q_OBJECT

public:
    explicit SelectionSlider(QWidget* parent = nullptr);

    void SetSelection(int first, int last);
    int SelectionFirst() const { return first_; }
    int SelectionLast() const { return last_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int first_ = 0;
    int last_ = 0;
};

}  // namespace kavel
