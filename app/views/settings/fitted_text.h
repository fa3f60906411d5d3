// A text that must keep to its space: it wraps onto a few lines and cuts the last one.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/views/look/palette.h"

namespace orvak::views::settings {

// `maxLines` 0 lets the text take as many lines as it needs.
class ClampedText : public QWidget {
 public:
  ClampedText(QString text, QFont font, look::DynColor colour, int maxLines, QWidget* parent = nullptr);

  // The lines shown in `width`: wrapped at words, at most `maxLines`, the last elided when the
  // text goes on.
  QStringList lines(double width) const;
  const QString& text() const { return text_; }
  void setText(const QString& text);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  QFont font_;
  look::DynColor colour_;
  int maxLines_;
};

}  // namespace orvak::views::settings
