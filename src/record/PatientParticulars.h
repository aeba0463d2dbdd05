#pragma once
// The patient panel's particulars as data: the box that holds each PatientInfo field and the key
// of setting::patient it is kept under, what "填信息" copies into the record pages, what a
// looked-up patient puts into the panel, and what the opening shows: the last patient as data.ini
// keeps it, then a draft left by an unclean end; and where the window opens.  Qt-free: the window
// reads and sets the boxes.
#include "record/Composition.h"
#include "record/DraftJournal.h"
#include "record/PatientInfo.h"
#include "record/RecordChecks.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {

class SettingsFile;

// Box texts by form name, in the order they are set.
using BoxFill = std::vector<std::pair<std::string, std::string>>;

// "填信息": the panel's boxes (texts by form name) and the chosen sex's text ("" with none) into
// the fourteen particulars of `info`.
void readPanel(PatientInfo& info, const FormTexts& boxes, const std::string& sex);
// The record pages' boxes it fills from them.
BoxFill pagesOfPatient(const PatientInfo& info);
// And keeps them in data.ini, the sex as the chosen item's position (-1 with none).
void keepPanel(const SettingsFile& settings, const PatientInfo& info, int sexIndex);

// What a looked-up patient puts into the panel's boxes; the sex box takes `fill.sexIndex` and the
// template keyword box the diagnosis.
BoxFill panelOfLookup(const PatientFill& fill);
// Shown when the HIS has no such patient (the focus goes back to the inpatient number).
RecordNotice noSuchPatient();
// Asked before a patient still in the ward is filled in; nothing otherwise.
std::optional<RecordNotice> lookupQuestion(const PatientFill& fill);

// The panel as the opening shows it before the doctor types.
struct PanelShown {
    FormTexts boxes;         // set; boxes not named keep their text
    int sexIndex = 0;        // the item shown; one the sex box does not have shows none
    bool admission = false;  // "入院记录"
    bool discharge = false;  // "出院记录"
    bool operator==(const PanelShown&) const = default;
};
// The last patient from data.ini: every panel box (an absent key empties it), the sex (an absent
// or unreadable position reads 0), the two switches setting::WriteAdmission and WriteDischarge.
PanelShown keptPanel(const SettingsFile& settings);
// A click on "入院记录" (`admission`) or "出院记录" keeps its state at once.
void keepChoice(const SettingsFile& settings, bool admission, bool on);

// Where the window opens: the place kept at the last close, when both edges are kept as whole
// numbers and each lies within the screen's size either way from its origin; nothing otherwise.
std::optional<std::pair<int, int>> keptPlace(const SettingsFile& settings, int screenWidth, int screenHeight);
void keepPlace(const SettingsFile& settings, int x, int y);

// A draft holds every box and, under their own form names, the sex position and the two check
// boxes ("1" ticked, "0" not).
FormTexts draftTexts(FormTexts boxes, int sexIndex, bool admission, bool discharge);
PanelShown panelOfDraft(const Draft& draft);
// The window's line about a restored draft.
std::string draftNotice(const Draft& draft);

} // namespace ostrel
