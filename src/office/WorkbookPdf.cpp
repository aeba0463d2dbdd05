/*
 * Turns a workbook file into a PDF, optionally adding one sheet per picture first. workbookToPdf
 * takes a DocumentJob on the session and loads the workbook read-only. It adds each picture sheet
 * as a step that changes the document, so an office restart replays it. It then renders through
 * the spreadsheet PDF filter into a sibling ".writing" file, which is renamed over the target only
 * after the job has ended. temporaryWorkbookPath makes distinct temporary workbook names.
 */
#include "office/WorkbookPdf.h"

#include "office/OfficeSession.h"
#include "office/UnoDocument.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>

#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNameContainer.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/graphic/XGraphicProvider.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>

#include <filesystem>

namespace ostrel {

using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// Base name of the picture sheets: the first picture uses it as it stands, and each later one gets
// its position appended (the second gets "2").
constexpr const char* kChartSheet = "图表";
constexpr const char* kChartPageStyle = "图表页";

// A sheet of `sheetName` after the others holding the picture, on a landscape A4 page style of its own,
// the picture as large as the page allows in its own proportions.
void addPictureSheet(DocumentJob& job, const std::string& picture, const std::string& sheetName)
{
    const Reference<css::sheet::XSpreadsheetDocument> document(job.document(), UNO_QUERY_THROW);
    const Reference<css::sheet::XSpreadsheets> sheets = document->getSheets();
    const Reference<css::container::XNameAccess> names(sheets, UNO_QUERY_THROW);
    const OUString name = toOU(sheetName);
    // Inserting at the current sheet count puts the new sheet last; a sheet already carrying the
    // name is reused rather than inserted again.
    if (!names->hasByName(name)) sheets->insertNewByName(name, static_cast<sal_Int16>(names->getElementNames().getLength()));
    const Reference<css::sheet::XSpreadsheet> sheet(names->getByName(name), UNO_QUERY_THROW);

    // Landscape A4 (hundredths of a millimetre), 1 cm margins.
    const Reference<css::style::XStyleFamiliesSupplier> families(job.document(), UNO_QUERY_THROW);
    const Reference<css::container::XNameContainer> pageStyles(
        families->getStyleFamilies()->getByName("PageStyles"), UNO_QUERY_THROW);
    const OUString styleName = toOU(kChartPageStyle);
    // One page style per document, shared by every picture sheet; its properties are set again on
    // each call, so a style that already exists is brought to the same layout.
    if (!pageStyles->hasByName(styleName)) {
        const Reference<css::lang::XMultiServiceFactory> factory(job.document(), UNO_QUERY_THROW);
        pageStyles->insertByName(styleName, Any(factory->createInstance("com.sun.star.style.PageStyle")));
    }
    const Reference<css::beans::XPropertySet> style(pageStyles->getByName(styleName), UNO_QUERY_THROW);
    style->setPropertyValue("IsLandscape", Any(true));
    // Width is the longer side because the page is landscape: 29700 by 21000 hundredths of a
    // millimetre.
    style->setPropertyValue("Width", Any(sal_Int32(29700)));
    style->setPropertyValue("Height", Any(sal_Int32(21000)));
    for (const char* margin : {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin"})
        style->setPropertyValue(OUString::createFromAscii(margin), Any(sal_Int32(1000)));
    style->setPropertyValue("HeaderIsOn", Any(false));
    style->setPropertyValue("FooterIsOn", Any(false));
    Reference<css::beans::XPropertySet>(sheet, UNO_QUERY_THROW)->setPropertyValue("PageStyle", Any(styleName));

    const Reference<css::graphic::XGraphicProvider> provider =
        css::graphic::GraphicProvider::create(job.session().remoteContext());
    const Reference<css::graphic::XGraphic> graphic =
        provider->queryGraphic(properties({{"URL", Any(fileUrl(picture))}}));
    if (!graphic.is()) throw css::uno::RuntimeException("the picture cannot be read");
    css::awt::Size pixels;
    Reference<css::beans::XPropertySet>(graphic, UNO_QUERY_THROW)->getPropertyValue("SizePixel") >>= pixels;
    // Well inside the page: the office breaks a sheet's pages at whole columns and rows, so a
    // picture as wide as the page would lose a sliver to the next one.
    const double roomWidth = 25000, roomHeight = 17500;
    double width = roomWidth, height = roomHeight;
    // The picture fills the room's width, then shrinks to the room's height if it is too tall. At
    // 4000×2000 pixels (ratio 0.5) it is 25000 by 12500. At 1000×1000 (ratio 1) the height 25000
    // is capped to 17500, making the width 17500. An unknown pixel size keeps the whole room.
    if (pixels.Width > 0 && pixels.Height > 0) {
        const double ratio = double(pixels.Height) / pixels.Width;
        height = width * ratio;
        if (height > roomHeight) {
            height = roomHeight;
            width = height / ratio;
        }
    }

    const Reference<css::lang::XMultiServiceFactory> factory(job.document(), UNO_QUERY_THROW);
    const Reference<css::drawing::XShape> shape(factory->createInstance("com.sun.star.drawing.GraphicObjectShape"),
                                                UNO_QUERY_THROW);
    Reference<css::beans::XPropertySet>(shape, UNO_QUERY_THROW)->setPropertyValue("Graphic", Any(graphic));
    const Reference<css::drawing::XDrawPageSupplier> pageSupplier(sheet, UNO_QUERY_THROW);
    pageSupplier->getDrawPage()->add(shape);
    shape->setPosition(css::awt::Point(0, 0));
    shape->setSize(css::awt::Size(static_cast<sal_Int32>(width), static_cast<sal_Int32>(height)));
}

} // namespace

bool workbookToPdf(OfficeSession& office, const std::string& workbook, const std::string& pdf,
                   const std::vector<std::string>& pictures)
{
    std::error_code ec;
    // A missing or non-regular workbook fails before any office job is taken.
    if (!std::filesystem::is_regular_file(workbook, ec)) return false;
    DocumentJob job(office.impl());
    // On this early return the DocumentJob destructor ends the job and gives the lock back.
    if (!job.begin() || !job.load(workbook, true)) return false;
    bool ok = true;
    // Stops at the first picture step that fails, leaving ok false so nothing is exported.
    for (std::size_t i = 0; ok && i < pictures.size(); ++i) {
        const std::string sheet = kChartSheet + (i ? std::to_string(i + 1) : std::string());
        // Marked as changing so that, after an office restart and reload, the sheet is added again
        // before the failed step reruns.
        ok = job.perform([&job, picture = pictures[i], sheet] { addPictureSheet(job, picture, sheet); }, true);
    }
    const std::string temporary = pdf + ".writing";
    if (ok) {
        const OUString url = fileUrl(temporary);
        // The export does not change the document, so it is not journaled for replay.
        ok = job.perform([&job, url] {
            Reference<css::frame::XStorable> storable(job.document(), UNO_QUERY_THROW);
            storable->storeToURL(url, properties({{"FilterName", Any(OUString("calc_pdf_Export"))}, {"Overwrite", Any(true)}}));
        }, false);
    }
    // Closes the document and releases the job lock before the file work, so the next job need not
    // wait for the rename.
    job.end();
    if (ok) std::filesystem::rename(temporary, pdf, ec);
    // A failed export or rename leaves any previous PDF untouched and removes the partial
    // temporary file.
    if (!ok || ec) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

std::string temporaryWorkbookPath(const std::string& stem)
{
    // The counter is shared by every caller and thread. Together with the process id and clock
    // ticks it keeps names distinct, for example stem "r" gives "r-1234-1-<ticks>.xls" in the
    // temporary folder.
    static std::atomic<unsigned> serial{0};
    std::error_code ec;
    return (std::filesystem::temp_directory_path(ec) /
            (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + "-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".xls"))
        .string();
}

} // namespace ostrel
