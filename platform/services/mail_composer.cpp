#include "platform/services/mail_composer.h"

#include <algorithm>

#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/services/message_alert.h"
#include "platform/services/screen_kit.h"
#include "platform/ui/application.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"

namespace services {

namespace {

constexpr std::size_t kMaxURLBytes = 32 * 1024;   // what the desktop opener takes
constexpr double kFieldRowHeight = 44;

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

void percent(std::string& out, unsigned char c) {
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
}

std::string encodeText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            // Every kind of line break becomes CR LF.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "%0D%0A";
        } else if (unreserved(c)) {
            out += char(c);
        } else {
            percent(out, c);
        }
    }
    return out;
}

std::string encodeAddress(const std::string& address) {
    std::string out;
    for (unsigned char c : address) {
        if (unreserved(c) || c == '@' || c == '+' || c == '!' || c == '$' || c == '\'' || c == '*' || c == '=')
            out += char(c);
        else
            percent(out, c);
    }
    return out;
}

std::string trimmed(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

std::string joinAddresses(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& raw : list) {
        const std::string a = trimmed(raw);
        if (a.empty() || std::any_of(a.begin(), a.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; }))
            continue;
        if (!out.empty()) out += ',';
        out += encodeAddress(a);
    }
    return out;
}

std::vector<std::string> splitAddresses(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find_first_of(",;", start);
        if (comma == std::string::npos) comma = text.size();
        const std::string a = trimmed(text.substr(start, comma - start));
        if (!a.empty()) out.push_back(a);
        start = comma + 1;
    }
    return out;
}

}  // namespace

std::string mailtoURL(const std::vector<std::string>& to, const std::string& subject, const std::string& body,
                      const std::vector<std::string>& cc) {
    std::string url = "mailto:" + joinAddresses(to);
    std::vector<std::string> query;
    if (const std::string c = joinAddresses(cc); !c.empty()) query.push_back("cc=" + c);
    if (!subject.empty()) query.push_back("subject=" + encodeText(subject));
    if (!body.empty()) query.push_back("body=" + encodeText(body));
    for (std::size_t i = 0; i < query.size(); ++i) url += (i == 0 ? "?" : "&") + query[i];
    return url;
}

bool MailComposeController::canSendMail() { return ui::Application::shared().canOpenURL("mailto:"); }

struct MailComposeController::Views {
    std::shared_ptr<kit::TitleBar> bar;
    std::shared_ptr<ui::Button> sendButton;
    std::shared_ptr<ui::Label> toLabel, subjectLabel;
    std::shared_ptr<ui::TextField> toField, subjectField;
    std::vector<ui::ViewPtr> lines;
    std::shared_ptr<ui::TextView> body;
};

MailComposeController::MailComposeController() : views_(std::make_shared<Views>()) {}

void MailComposeController::setToRecipients(std::vector<std::string> to) {
    to_ = std::move(to);
    if (views_->toField) {
        std::string joined;
        for (const auto& a : to_) joined += (joined.empty() ? "" : ", ") + a;
        views_->toField->setText(joined);
    }
}

void MailComposeController::setCcRecipients(std::vector<std::string> cc) { cc_ = std::move(cc); }

void MailComposeController::setSubject(std::string subject) {
    subject_ = std::move(subject);
    if (views_->subjectField) views_->subjectField->setText(subject_);
    if (views_->bar) views_->bar->setTitle(subject_.empty() ? base::localized("New Message") : subject_);
}

void MailComposeController::setMessageBody(std::string body, bool isHTML) {
    (void)isHTML;
    body_ = std::move(body);
    if (views_->body) views_->body->setText(body_);
}

const std::string& MailComposeController::subject() const {
    return views_->subjectField ? views_->subjectField->text() : subject_;
}

std::string MailComposeController::messageBody() const { return views_->body ? views_->body->text() : body_; }

void MailComposeController::viewDidLoad() {
    Views& v = *views_;
    ui::View& root = *view();
    root.setBackgroundColor(kit::cellBackground());

    v.bar = ui::make<kit::TitleBar>();
    v.bar->setTitle(subject_.empty() ? base::localized("New Message") : subject_);
    auto cancelButton = kit::makeTextButton(base::localized("Cancel"));
    kit::onTap(*cancelButton, [w = weakSelf<MailComposeController>()] {
        if (auto self = w.lock()) self->cancel();
    });
    v.bar->setLeftButton(cancelButton);
    v.sendButton = kit::makeTextButton(base::localized("Send"), true);
    kit::onTap(*v.sendButton, [w = weakSelf<MailComposeController>()] {
        if (auto self = w.lock()) self->send();
    });
    v.bar->setRightButton(v.sendButton);

    auto field = [&](std::shared_ptr<ui::Label>& label, std::shared_ptr<ui::TextField>& f, const char* title) {
        label = kit::makeLabel(base::localized(title), kit::font(17), kit::secondaryText());
        root.addSubview(label);
        f = ui::make<ui::TextField>();
        f->setFont(kit::font(17));
        f->setTintColor(kit::tint());
        f->setAutocorrectionType(ui::AutocorrectionType::No);
        f->setAutocapitalizationType(ui::AutocapitalizationType::None);
        root.addSubview(f);
        auto line = ui::make<ui::View>();
        line->setBackgroundColor(kit::separator());
        root.addSubview(line);
        v.lines.push_back(line);
    };
    field(v.toLabel, v.toField, "To:");
    v.toField->setKeyboardType(ui::KeyboardType::EmailAddress);
    field(v.subjectLabel, v.subjectField, "Subject:");

    v.body = ui::make<ui::TextView>();
    v.body->setFont(kit::font(17));
    v.body->setTextColor(kit::primaryText());
    v.body->setTintColor(kit::tint());
    v.body->setTextContainerInset({12, 12, 12, 12});
    root.addSubview(v.body);
    root.addSubview(v.bar);

    setToRecipients(to_);
    setSubject(subject_);
    setMessageBody(body_);
}

void MailComposeController::viewDidLayoutSubviews() {
    Views& v = *views_;
    const gfx::Rect b = view()->bounds();
    const gfx::EdgeInsets safe = view()->safeAreaInsets();
    v.bar->setTopInset(safe.top);
    v.bar->setFrame({0, 0, b.width(), v.bar->preferredHeight()});
    double y = v.bar->frame().maxY();
    const double px = 1.0 / std::max(1.0, ui::Screen::main().scale());
    auto row = [&](ui::Label& label, ui::TextField& f, ui::View& line) {
        const double lw = std::ceil(label.sizeThatFits({200, kFieldRowHeight}).width);
        label.setFrame({16, y, lw, kFieldRowHeight});
        f.setFrame({16 + lw + 6, y, b.width() - 16 - lw - 6 - 16, kFieldRowHeight});
        line.setFrame({16, y + kFieldRowHeight - px, b.width() - 16, px});
        y += kFieldRowHeight;
    };
    row(*v.toLabel, *v.toField, *v.lines[0]);
    row(*v.subjectLabel, *v.subjectField, *v.lines[1]);
    v.body->setFrame({4, y, b.width() - 8, std::max(0.0, b.height() - y - safe.bottom)});
}

void MailComposeController::send() {
    if (finished_ || sending_) return;
    const std::vector<std::string> to = views_->toField ? splitAddresses(views_->toField->text()) : to_;
    const std::string url = mailtoURL(to, subject(), messageBody(), cc_);
    if (!canSendMail()) {
        const std::string error = base::localized("No mail program is set up on this computer.");
        showMessageAlert(base::localized("Cannot Send Mail"), error);
        finish(MailComposeResult::Failed, error);
        return;
    }
    if (url.size() > kMaxURLBytes) {
        const std::string error = base::localized("The message is too long to hand to the mail program.");
        showMessageAlert(base::localized("Cannot Send Mail"), error);
        finish(MailComposeResult::Failed, error);
        return;
    }
    sending_ = true;
    if (views_->sendButton) views_->sendButton->setEnabled(false);
    ui::Application::shared().openURL(url, [w = weakSelf<MailComposeController>()](bool opened) {
        auto self = w.lock();
        if (!self) return;
        self->sending_ = false;
        if (opened) return self->finish(MailComposeResult::Sent, {});
        if (!programIsInstalled(self->openProgram)) {
            showMissingProgramAlert(base::localized("Cannot Send Mail"), self->openProgram,
                                    base::localized("the program that hands messages to your mail program"));
            return self->finish(MailComposeResult::Failed,
                                "\u201c" + self->openProgram + "\u201d " + base::localized("is not installed on this computer."));
        }
        const std::string error = base::localized("The mail program could not be opened.");
        showMessageAlert(base::localized("Cannot Send Mail"), error);
        self->finish(MailComposeResult::Failed, error);
    });
}

void MailComposeController::cancel() {
    if (!finished_ && !sending_) finish(MailComposeResult::Cancelled, {});
}

void MailComposeController::finish(MailComposeResult result, const std::string& error) {
    if (finished_) return;
    finished_ = true;
    if (!error.empty()) base::log::warning(error);
    auto keep = sharedSelf<MailComposeController>();
    if (didFinish) didFinish(result, error);
    if (auto d = delegate_.lock()) d->didFinishWithResult(*this, result, error);
}

}  // namespace services
