/*
 * Reports errors to the player and to the log. ShowCurrentException turns the exception in flight
 * into a message and an address, and ShowErrorBox logs them and hands them to the replaceable
 * function. By default that function runs a modal TErrorBox, so the caller waits until it is
 * closed.
 */
#include "app/ErrorBox.h"

#include "base/Errors.h"
#include "base/Log.h"

#include <exception>
#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace ostrel {

namespace {

// The fixed name serves when there is no application object to ask.
wxString Caption() { return wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("OstrelGamePlayer"); }

} // namespace

TErrorBox::TErrorBox(const wxString& text, const wxString& caption, const wxString& address)
    : wxDialog(nullptr, wxID_ANY, caption) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // GTK's own message box shows no icon any more; the theme's "dialog-error".
  const wxBitmap icon = wxArtProvider::GetBitmap(wxART_ERROR, wxART_MESSAGE_BOX);
  if (icon.IsOk()) {
    Icon = new wxStaticBitmap(this, wxID_ANY, icon);
    row->Add(Icon, 0, wxRIGHT, FromDIP(12));
  }
  auto* texts = new wxBoxSizer(wxVERTICAL);
  Text = new wxStaticText(this, wxID_ANY, wxEmptyString);
  Text->SetLabelText(text); // as it stands: "&" is no mnemonic here
  // Wrap breaks the label as it is now, so the text has to be set first.
  Text->Wrap(FromDIP(480));
  texts->Add(Text);
  if (!address.empty()) {
    AddressText = new wxStaticText(this, wxID_ANY, wxEmptyString);
    AddressText->SetLabelText(address);
    texts->Add(AddressText, 0, wxTOP, FromDIP(8));
  }
  row->Add(texts, 1, wxALIGN_CENTRE_VERTICAL);

  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(row, 1, wxEXPAND | wxALL, FromDIP(12));
  box->Add(CreateStdDialogButtonSizer(wxOK), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12));
  // The fitted size must be known before the box can be centred.
  SetSizerAndFit(box);
  CentreOnScreen();
}

// Returned by reference, so an assignment to the result changes every later error box.
TErrorBoxFunction& ErrorBoxFunction() {
  static TErrorBoxFunction function = [](const wxString& text, const wxString& caption, const wxString& address) {
    TErrorBox box(text, caption, address);
    box.ShowModal();
  };
  return function;
}

void ShowErrorBox(const std::string& message, const std::string& address) {
  const wxString caption = Caption();
  // Logged before the modal box opens, so the line does not wait for the player.
  LogError(message, address);
  ErrorBoxFunction()(wxString::FromUTF8(ErrorBoxText(message)), caption, wxString::FromUTF8(OneLine(address)));
}

void ShowCurrentException() {
  try {
    // Rethrown only to sort it by type; with no exception being handled, this would end the
    // program.
    throw;
  } catch (const EOstrelError& e) {
    ShowErrorBox(e.what(), e.Address());
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
  } catch (...) {
    ShowErrorBox("Unknown error");
  }
}

} // namespace ostrel
