// Choosing applications Orvak never reads: the installed applications by their names and icons,
// searchable, several at once. It returns desktop-file ids, which is how the workspace names a
// running application.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop_entries.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace orvak::look {
class InkLabel;
class MarginButton;
}  // namespace orvak::look

namespace orvak::views::settings {

class AppChooser final : public QDialog {
 public:
  // `listed` are the ids already never read: shown, but not offered again.
  AppChooser(std::vector<platform::InstalledApplication> apps, const std::vector<std::string>& listed,
             QWidget* parent = nullptr);

  // The ids chosen, in the list's order.
  std::vector<std::string> chosen() const;
  QLineEdit* search() const { return search_; }
  QListWidget* list() const { return list_; }
  look::MarginButton* neverRead() const { return neverRead_; }
  // The names the list shows now, in order (what the search left).
  std::vector<QString> shownNames() const;

 private:
  void filter();
  void selectionChanged();

  std::vector<platform::InstalledApplication> apps_;
  QLineEdit* search_;
  QListWidget* list_;
  look::InkLabel* nothing_;
  look::MarginButton* neverRead_;
};

// An application's icon from its entry's Icon: a file path, a name of the icon theme, a file of
// the pixmaps folder, else a plain placeholder.
QIcon applicationIcon(const std::string& icon);

// Opens the chooser over the installed applications, modal to `parent`'s window, and calls `done`
// once on the main queue with the chosen ids in order, or none when cancelled. The dialog deletes
// itself when it closes; the returned pointer is for the caller to find it while it is open.
QDialog* chooseApplications(QWidget* parent, const std::vector<std::string>& listed,
                            std::function<void(std::vector<std::string>)> done);

}  // namespace orvak::views::settings
