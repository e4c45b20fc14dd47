#include "platform/RussianQt.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace platform {

namespace {

const QLocale kRussian(QLocale::Russian, QLocale::Russia);

// What qtbase_ru.qm leaves in English: the standard button's "OK" (its own letters in Russian
// are Cyrillic), and the file types of the file list, which it holds under the dialog's older
// context.
class QtWordsQtLacks : public QTranslator {
 public:
  using QTranslator::QTranslator;

  bool isEmpty() const override { return false; }

  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    (void)disambiguation;
    (void)n;
    if (context == nullptr || sourceText == nullptr) return {};
    if (std::strcmp(context, "QPlatformTheme") == 0 && std::strcmp(sourceText, "OK") == 0)
      return QStringLiteral("ОК");
    if (std::strcmp(context, "QAbstractFileIconProvider") == 0)
      return AsTheDialogSaysIt(sourceText);
    return {};
  }

 private:
  static QString AsTheDialogSaysIt(const char* sourceText) {
    const QString said = QCoreApplication::translate("QFileDialog", sourceText);
    return said == QLatin1String(sourceText) ? QString() : said;
  }
};

// Size and date columns of the file list as the Russian locale writes them.
class RussianFileColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  static constexpr int kSizeColumn = 1;
  static constexpr int kDateColumn = 3;

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files == nullptr || role != Qt::DisplayRole) return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    if (index.column() == kDateColumn)
      return kRussian.toString(files->lastModified(source), QLocale::ShortFormat);
    if (index.column() == kSizeColumn && !files->isDir(source))
      return kRussian.formattedDataSize(files->size(source));
    return QIdentityProxyModel::data(index, role);
  }
};

}  // namespace

bool LoadRussianQtTexts(QCoreApplication& app) {
  QLocale::setDefault(kRussian);
  auto* translator = new QTranslator(&app);
  const bool loaded =
      translator->load(kRussian, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (loaded)
    app.installTranslator(translator);
  else
    delete translator;
  // Installed last, so asked first: qtbase_ru.qm keeps "OK" as it is.
  app.installTranslator(new QtWordsQtLacks(&app));
  return loaded;
}

void ShowFilesInRussian(QFileDialog& dialog) { dialog.setProxyModel(new RussianFileColumns(&dialog)); }

}  // namespace platform
