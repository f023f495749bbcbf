// The program's only window: labels, five jump buttons, the log column and the
// dial, driven by a 100 ms timer.
#pragma once

#include <QWidget>
#include <span>
#include <string_view>

#include "clock_cycle.h"
#include "log_column.h"

class QLabel;
class QPushButton;
class QTimer;

// The hidden box in the layout that carries the calibration table's lines.
// It is never shown, so it keeps them as the compiled-in text rather than as
// a text document: a second copy of 3302 lines would only cost start-up time
// and memory.
class TableLinesBox : public QWidget {
public:
    TableLinesBox(std::span<const std::string_view> lines, QWidget* parent)
        : QWidget(parent), lines_(lines) {}
    std::span<const std::string_view> Lines() const { return lines_; }

private:
    std::span<const std::string_view> lines_;
};

class TFormOrvane : public QWidget {
    Q_OBJECT

public:
    static const QString kCaption;
    // The id shared by the desktop entry, its icon and the AppStream metainfo.
    static const QString kDesktopId;
    // Large enough for the whole layout: the log column ends at x = 777 and the
    // lowest dial mark at y = 595, plus half its pen.
    static constexpr QSize kLayoutSize{778, 598};
    static constexpr QSize kOuterSize{797, 637};

    explicit TFormOrvane(QWidget* parent = nullptr);

    const orvane::ClockState& clockState() const { return clock_; }

public slots:
    void Timer1Timer();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FormCreate();
    void createControls();
    void takeColours();
    void fitOuterSize();

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    LogColumn* Memo1;
    TableLinesBox* MemoKKal;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QTimer* Timer1;
    orvane::ClockState clock_;
    bool outerSizeFitted_ = false;
};
