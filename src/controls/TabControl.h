// Three small controls: a strip of overlapping tabs painted into a memory
// bitmap, with a second bitmap that maps every tab pixel to its tab for hit
// testing; an arrow button that drops its menu below itself; and a label
// that shortens a file path in the middle and marks a modified file.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "controls/Appearance.h"
#include "controls/MemoryGraphic.h"

class QMenu;

class TGraphicTabObject {
public:
    explicit TGraphicTabObject(const QString& caption);

    QString Caption;
    // Inactive (0) and active (1) pictures, each sized to the caption.
    std::array<TMemoryGraphic, 2> Images;
    bool Display = true;
    int32_t Left = 0;
};

class TGraphicTabControl : public QWidget {
public:
    explicit TGraphicTabControl(QWidget* parent = nullptr);
    ~TGraphicTabControl() override;

    // The new tab's index.
    int32_t AddTab(const QString& caption);
    // The index removed, or -1 for an invalid one. The picture and the
    // active index stay as they are.
    int32_t RemoveTab(int32_t index);
    bool IsValidIndex(int32_t index) const { return index >= 0 && index < TabCount(); }
    int32_t TabCount() const { return int32_t(FItems.size()); }
    const TGraphicTabObject& Tab(int32_t index) const { return *FItems[size_t(index)]; }
    int32_t ActiveIndex() const { return FActiveIndex; }
    void setActiveIndex(int32_t v);
    const TMemoryGraphic& Image() const { return FImage; }
    const TMemoryGraphic& TabHit() const { return FTabHit; }
    void Rebuild();

    std::function<void(TGraphicTabControl&)> OnChange;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void layoutTabs();
    void drawTab(int32_t index, bool active);

    std::vector<std::unique_ptr<TGraphicTabObject>> FItems;
    TMemoryGraphic FImage;
    TMemoryGraphic FTabHit;
    int32_t FActiveIndex = 0;
};

class TDropDownMenu : public QWidget {
public:
    explicit TDropDownMenu(QWidget* parent = nullptr);

    TGlyphState GlyphState() const { return FGlyphState; }
    bool Down() const { return FDown; }
    QPointer<QMenu> PopupMenu;
    // Drops the menu below the button; nothing without a menu.
    void Popup();

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    TGlyphState FGlyphState = gsNone;
    bool FDown = false;
};

class TPathLabel : public QLabel {
public:
    explicit TPathLabel(QWidget* parent = nullptr);

    const QString& Path() const { return FPath; }
    void setPath(const QString& p);
    bool Modified() const { return FModified; }
    void setModified(bool v);
    // The caption: the path, then "*" while modified.
    QString Caption() const;
    // The text as drawn in the label's width.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString FPath;
    bool FModified = false;
};
