#include "app/uiLibrary.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>
#include <vector>

#include "controls/Appearance.h"
#include "controls/GlyphMngr.h"
#include "controls/NumEdit.h"

namespace {

int g_users = 0;
bool g_madeAppearance = false, g_madeGlyphs = false;
std::vector<std::unique_ptr<QTranslator>> g_translators;

} // namespace

void acquireUiLibrary() {
    if (g_users++ > 0) return;
    // The glyphs are tinted from the appearance colours: those come first.
    g_madeAppearance = !appearanceManager();
    if (g_madeAppearance) createAppearanceManager();
    g_madeGlyphs = !GlobalGlyphManager();
    if (g_madeGlyphs) createGlyphManager();
    GlobalCaptureEdit();
    GlobalCaptureNumEdit();
}

void releaseUiLibrary() {
    if (g_users == 0 || --g_users > 0) return;
    freeGlobalCaptureEdits();
    if (g_madeGlyphs) freeGlyphManager();
    if (g_madeAppearance) freeAppearanceManager();
    g_madeGlyphs = g_madeAppearance = false;
}

bool installQtTranslations(QCoreApplication& app) {
    removeQtTranslations(app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // qtbase holds the standard buttons and dialogs; the others are there
    // when the installed modules bring their own texts.
    for (const char* name : {"qtbase_ja", "qt_ja"}) {
        auto t = std::make_unique<QTranslator>();
        if (!t->load(QString::fromLatin1(name), folder)) continue;
        app.installTranslator(t.get());
        g_translators.push_back(std::move(t));
    }
    return !g_translators.empty();
}

void removeQtTranslations(QCoreApplication& app) {
    for (auto& t : g_translators) app.removeTranslator(t.get());
    g_translators.clear();
}
