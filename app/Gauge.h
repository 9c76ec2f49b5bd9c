#pragma once

#include <QProgressBar>

// Progress gauge that keeps its position within [Min, Max]: a position above
// the maximum shows as the maximum, and lowering the maximum below the
// position lowers the position with it. A range of 0 to 0 shows empty.
class TGauge : public QProgressBar {
    Q_OBJECT
public:
    explicit TGauge(QWidget *parent = nullptr);

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return pos_; }
    void SetMax(int max);
    void SetPosition(int pos);

private:
    void Show();
    int min_ = 0;
    int max_ = 100;
    int pos_ = 0;
};
