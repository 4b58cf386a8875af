#pragma once
// The thin address bar of OVWebView: the address of the page on screen in a text view that
// can be selected but not edited, on a light grey strip. OVWebView slides it in and out.

#include <QWidget>

class QLabel;
class QScrollArea;

namespace ovane {

class OVWebViewToolbar : public QWidget {
public:
    // The bar's height, in points.
    static constexpr int Height = 18;

    explicit OVWebViewToolbar(QWidget *parent = nullptr);

    // The text view: one line in the system font at 11 points, as wide as its text.
    QLabel *textView() const { return m_textView; }
    // Holds the text view; the text runs on past the bar's right edge rather than wrapping.
    QScrollArea *scrollView() const { return m_scrollView; }
    QString text() const;
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QScrollArea *m_scrollView = nullptr;
    QLabel *m_textView = nullptr;
};

} // namespace ovane
