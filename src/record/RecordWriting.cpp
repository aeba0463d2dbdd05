/*
 * Turns the two check boxes and the page texts into an ordered list of documents to write or print
 * again, stopping before any when the checks object, and turns each document's outcome into a
 * notice plus whether its print window follows.
 */
#include "record/RecordWriting.h"

namespace ostrel {

WritingPlan planWriting(const FormTexts& pages, bool admission, bool discharge)
{
    WritingPlan plan;
    plan.stop = checkWriteRecords(pages, admission, discharge);
    if (plan.stop) return plan;
    // Admission is pushed before discharge, so with both boxes ticked the admission record is
    // written and printed first.
    if (admission) plan.documents.push_back(admissionPlan(pages));
    if (discharge) plan.documents.push_back(dischargePlan(pages));
    return plan;
}

WritingPlan planReprint(bool admission, bool discharge)
{
    WritingPlan plan;
    plan.stop = checkPrintRecords(admission, discharge);
    if (plan.stop) return plan;
    if (admission) plan.documents.push_back(admissionPlan({}));
    if (discharge) plan.documents.push_back(dischargePlan({}));
    return plan;
}

WrittenStep afterWriting(const RecordDocumentPlan& plan, bool written, bool kept)
{
    // A failed write gives an error notice and no printing.
    if (!written)
        return {RecordNotice{plan.printKind + "写入失败，请检查办公软件和病历模板后重试！", "错误", RecordNotice::Icon::Error},
                false};
    // A document written but not archived still prints, after a warning.
    if (!kept)
        return {RecordNotice{plan.printKind + "已写好，但未能存入病历档案！", "警告", RecordNotice::Icon::Warning}, true};
    return {std::nullopt, true};
}

} // namespace ostrel
