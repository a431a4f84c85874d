#pragma once
// The mail composer: a message screen (To, Subject, the body) whose Send hands a "mailto:" address
// to the desktop's mail program.
//
// canSendMail() is true when something handles mail addresses: the desktop host installs the
// external URL handler (ui::Application::setExternalURLHandler). Send builds
// mailtoURL(recipients, subject, body) from the fields as they are then and opens it through
// ui::Application::openURL; the result is Sent when the address was handed over and Failed
// otherwise (nothing handles it, or the message is too long for an address). A failed Send also
// shows an alert saying why (for a desktop opener that is not installed, naming it), which stays
// up when the composer is dismissed. Cancel gives Cancelled. The composer does not dismiss itself: the delegate (or the block) does, as the
// platform's composer expects. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view_controller.h"

namespace services {

// Numbered as the platform numbers them.
enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

// "mailto:a@b.c,d@e.f?subject=...&body=..." with the subject and body percent-encoded as UTF-8
// (every byte but the unreserved characters A-Z a-z 0-9 - . _ ~; line breaks as %0D%0A, as mail
// wants them), and the addresses encoded where they hold anything but address characters.
// Recipients that are empty or hold control characters are left out.
std::string mailtoURL(const std::vector<std::string>& to, const std::string& subject, const std::string& body,
                      const std::vector<std::string>& cc = {});

class MailComposeController;

class MailComposeDelegate {
public:
    virtual ~MailComposeDelegate() = default;
    virtual void didFinishWithResult(MailComposeController& composer, MailComposeResult result,
                                     const std::string& error) = 0;
};

class MailComposeController : public ui::ViewController {
public:
    static bool canSendMail();

    MailComposeController();

    void setToRecipients(std::vector<std::string> to);
    void setCcRecipients(std::vector<std::string> cc);
    void setSubject(std::string subject);
    // The body is sent as plain text; an HTML body is sent with its tags as they are.
    void setMessageBody(std::string body, bool isHTML = false);

    const std::vector<std::string>& toRecipients() const { return to_; }
    const std::string& subject() const;
    std::string messageBody() const;

    // Held weakly.
    void setMailComposeDelegate(const std::shared_ptr<MailComposeDelegate>& delegate) { delegate_ = delegate; }
    // Called once, on the main thread.
    std::function<void(MailComposeResult result, const std::string& error)> didFinish;
    // The desktop's opener that hands the address to the mail program (the host's external URL
    // handler runs it); a failed Send names it when it is not installed. Tests replace it.
    std::string openProgram = "xdg-open";

    // What the buttons do, for code and tests. Send's result arrives on a later turn of the main
    // queue (opening addresses is asynchronous).
    void send();
    void cancel();

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    struct Views;

private:
    void finish(MailComposeResult result, const std::string& error);

    std::vector<std::string> to_, cc_;
    std::string subject_, body_;
    bool sending_ = false, finished_ = false;
    std::weak_ptr<MailComposeDelegate> delegate_;
    std::shared_ptr<Views> views_;
};

}  // namespace services
