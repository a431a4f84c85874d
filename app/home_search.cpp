/*
 * Builds the pieces of the tag search and carries a tag tap or typed text to a catalogue view. It
 * keeps no state: the callers own the views and must place the body and the field, which start
 * with empty frames. A tapped tag becomes its table key and then a list of numbers, while typed
 * text arrives by notification and goes to the text search.
 */
#include "app/home_search.h"

#include "app/feature_tags.h"
#include "app/shell/view_frame.h"
#include "canvas/photo_lab_view.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"
#include "platform/ui/undo_manager.h"

namespace vl {

namespace {

gfx::Color searchGrey(double alpha) { return gfx::Color::p3(235, 239, 242).withAlpha(alpha); }

}  // namespace

std::shared_ptr<ui::View> makeSearchBody() {
    auto body = ui::make<ui::View>(gfx::Rect{});
    body->layer()->setCornerRadius(18);
    body->setClipsToBounds(true);
    body->layer()->setBorderWidth(1);
    body->layer()->setBorderColor(searchGrey(0.5));
    body->setUserInteractionEnabled(true);
    return body;
}

std::shared_ptr<ui::TextField> makeSearchField(const std::shared_ptr<ui::TextFieldDelegate>& delegate) {
    auto field = ui::make<ui::TextField>(gfx::Rect{});
    field->setTextAlignment(gfx::TextAlignment::Left);
    field->setFont(gfx::Font::systemFont(14, gfx::Font::Weight::Semibold));
    field->setTextColor(gfx::Color::whiteColor());
    field->setDelegate(delegate);
    field->setReturnKeyType(ui::ReturnKeyType::Send);
    gfx::TextAttributes look;
    look.font = gfx::Font::systemFont(14);
    look.foregroundColor = searchGrey(1);
    field->setAttributedPlaceholder(gfx::AttributedString(base::localized("Search"), look));
    return field;
}

std::shared_ptr<TopScrollTabView> makeTagList(const gfx::Rect& frame,
                                              std::function<std::shared_ptr<PhotoLabView>()> catalogue) {
    auto tags = ui::make<TopScrollTabView>(frame);
    tags->padding = 15;
    tags->itemSpacing = 12;
    tags->vertical = true;
    tags->setSelectedPage(-1);
    tags->setClipsToBounds(true);
    tags->setupWithTitleArray(featureTagTitles());
    // The height passed in is provisional. The content's height depends on how the titles wrap at
    // this width, so it is read after they are set.
    frame::setHeight(*tags, tags->contentSize().height);
    tags->selectedBlock = [catalogue = std::move(catalogue)](std::int64_t index) {
        const auto& table = featureTagTable();
        // The index comes from the view and -1 stands for no selection, so it is checked before it
        // is used on the table.
        if (index < 0 || std::size_t(index) >= table.size()) return;
        // The unlocalised key finds the numbers, as given.
        if (auto lab = catalogue()) lab->searchWithArray(featureTagNumbers(table[std::size_t(index)].first));
    };
    return tags;
}

void searchTextDidChange(const base::Notification& notification, ui::TextField* field, PhotoLabView* catalogue) {
    if (!field || ui::TextField::fromNotification(notification) != field) return;
    const std::string text = field->text();
    field->setText(text);
    if (catalogue) catalogue->searchWithText(text);
    // Comes after the text has been written back, so whatever history the field holds by then is
    // dropped as well.
    if (auto* undo = field->undoManager()) undo->removeAllActions();
}

}  // namespace vl
