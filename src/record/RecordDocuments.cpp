/*
 * Turns the record writer's page texts into the two document plans. Each plan gives the template
 * and output file, the print mode, kind and prompts, and the list of cell texts to write.
 * admissionPlan and dischargePlan only read the form. Each cell's text comes from a named box,
 * sometimes with a unit or a label added.
 */
#include "record/RecordDocuments.h"

namespace ostrel {

RecordDocumentPlan admissionPlan(const FormTexts& p)
{
    const auto t = [&](const char* name) { return formText(p, name); };
    RecordDocumentPlan plan;
    plan.templateName = "入院模板.doc";
    plan.outputName = "入院记录.doc";
    // printMode 1 is the value PrintWindow::confirm maps to 入院记录.doc; dischargePlan uses 2.
    plan.printMode = 1;
    plan.printKind = "入院记录";
    plan.writtenPrompt = "入院记录已写好，确认打印？";
    plan.reprintPrompt = "打印已写好的入院记录，确认打印？";
    // Some cell texts are derived. For example, 编辑框14 = 男 gives the label 婚育史： instead of 月经婚育史：,
    // and 编辑框24 = 36.5 becomes 36.5℃. Units are appended even to an empty box, so an empty blood
    // pressure still writes mmHg.
    plan.cells = {
        {false, 1, 2, t("编辑框9")},
        {false, 1, 4, t("编辑框14")},
        {false, 2, 2, t("编辑框10")},
        {false, 2, 4, t("编辑框15")},
        {false, 3, 2, t("编辑框11")},
        {false, 3, 4, t("编辑框16")},
        {false, 4, 2, t("编辑框12")},
        {false, 4, 4, t("编辑框17")},
        {false, 5, 2, t("编辑框13")},
        {false, 5, 4, t("编辑框18")},
        {false, 6, 2, t("编辑框8")},
        {false, 7, 2, t("编辑框19")},
        {false, 8, 2, t("编辑框20")},
        {false, 9, 2, t("编辑框21")},
        {false, 10, 1, t("编辑框14") == "男" ? "婚育史：" : "月经婚育史："},
        {false, 10, 2, t("编辑框22")},
        {false, 11, 2, t("编辑框23")},
        {false, 13, 1, t("编辑框24") + "℃"},
        {false, 13, 2, t("编辑框25") + "次/分"},
        {false, 13, 3, t("编辑框26") + "次/分"},
        {false, 13, 4, t("编辑框27") + "mmHg"},
        {false, 14, 1, t("编辑框28")},
        {false, 16, 2, t("编辑框29")},
        {false, 17, 3, t("编辑框30")},
        {false, 18, 4, t("标签_医生姓名")},
        {true, 1, 2, t("标签_医院名称")},
        {true, 3, 2, t("编辑框_姓名")},
        {true, 3, 4, t("编辑框_性别")},
        {true, 3, 6, t("编辑框_年龄")},
        {true, 3, 8, t("编辑框_床号")},
        {true, 3, 10, t("编辑框_住院号")},
    };
    // When the history box is empty, the plan asks for its row to be removed instead of writing it
    // empty.
    plan.removeHistoryRow = t("编辑框22").empty();
    plan.inpatientNumber = t("编辑框_住院号");
    plan.patientName = t("编辑框_姓名");
    return plan;
}

RecordDocumentPlan dischargePlan(const FormTexts& p)
{
    const auto t = [&](const char* name) { return formText(p, name); };
    RecordDocumentPlan plan;
    plan.templateName = "出院模板.doc";
    plan.outputName = "出院记录.doc";
    plan.printMode = 2;
    plan.printKind = "出院记录";
    plan.writtenPrompt = "出院记录已写好，确认打印？";
    plan.reprintPrompt = "打印已写好的出院记录，确认打印？";
    plan.cells = {
        {false, 1, 2, t("编辑框52")},
        {false, 1, 4, t("编辑框55")},
        {false, 2, 2, t("编辑框53")},
        {false, 2, 4, t("编辑框56")},
        {false, 3, 2, t("编辑框54")},
        {false, 3, 4, t("编辑框57")},
        {false, 4, 2, t("编辑框58")},
        {false, 5, 2, t("编辑框59")},
        {false, 6, 2, t("编辑框60")},
        {false, 7, 2, t("编辑框61")},
        {false, 8, 2, t("编辑框62")},
        {false, 9, 2, t("编辑框63")},
        {false, 10, 4, t("标签_医生姓名")},
        {true, 1, 2, t("标签35")},
        {true, 3, 2, t("编辑框2")},
        {true, 3, 4, t("编辑框33")},
        {true, 3, 6, t("编辑框34")},
        {true, 3, 8, t("编辑框35")},
        {true, 3, 10, t("编辑框36")},
    };
    // The number and name come from the discharge page's own boxes, not from the admission page's
    // 编辑框_住院号 and 编辑框_姓名.
    plan.inpatientNumber = t("编辑框36");
    plan.patientName = t("编辑框2");
    return plan;
}

} // namespace ostrel
