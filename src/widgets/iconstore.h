#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <utility>

// Every pixmap of the interface, loaded once from the compiled-in resources
// and kept for the life of the process. Callers read the members and copy
// them. A "...Hover" member is the hovered look of the button icon before it
// (file name with "_h"); a "tag...5x" member is the 80-pixel variant of a
// 16-pixel tag icon, used when uiScale() is not exactly 1.0.
//
// GUI thread only. A file that fails to load leaves a null pixmap.

// (member, resource path)
#define VXL_ICON_STORE_FILES(X) \
    X(add, ":/img/icons/ADD.png") \
    X(addHover, ":/img/icons/ADD_h.png") \
    X(arrowDown, ":/img/icons/ARROW_DOWN.png") \
    X(arrowDownBlack, ":/img/icons/ARROW_DOWN_BLACK.png") \
    X(arrowDownWhite, ":/img/icons/ARROW_DOWN_WHITE.png") \
    X(arrowRight, ":/img/icons/ARROW_RIGHT.png") \
    X(arrowRightBlack, ":/img/icons/ARROW_RIGHT_BLACK.png") \
    X(arrowRightWhite, ":/img/icons/ARROW_RIGHT_WHITE.png") \
    X(author, ":/img/icons/AUTHOR.png") \
    X(changeMade, ":/img/icons/CHANGE_MADE.png") \
    X(chunkLocator, ":/img/icons/CHUNK_LOCATOR.png") \
    X(chunkLocatorHover, ":/img/icons/CHUNK_LOCATOR_h.png") \
    X(close, ":/img/icons/CLOSE.png") \
    X(closeAlt, ":/img/icons/CLOSE_ALT.png") \
    X(closeAltHover, ":/img/icons/CLOSE_ALT_h.png") \
    X(closeHover, ":/img/icons/CLOSE_h.png") \
    X(converterArrow, ":/img/icons/CONVERTER_ARROW.png") \
    X(data, ":/img/icons/DATA.png") \
    X(database, ":/img/icons/DATABASE.png") \
    X(databaseHover, ":/img/icons/DATABASE_h.png") \
    X(dataHover, ":/img/icons/DATA_h.png") \
    X(download, ":/img/icons/DOWNLOAD.png") \
    X(drag, ":/img/icons/DRAG.png") \
    X(editionCheck, ":/img/icons/EDITION_CHECK.png") \
    X(editionCross, ":/img/icons/EDITION_CROSS.png") \
    X(equals, ":/img/icons/EQUALS.png") \
    X(equalsHover, ":/img/icons/EQUALS_h.png") \
    X(error, ":/img/icons/ERROR.png") \
    X(extensions, ":/img/icons/EXTENSIONS.png") \
    X(extensionsHover, ":/img/icons/EXTENSIONS_h.png") \
    X(extensionHub, ":/img/icons/EXTENSION_HUB.png") \
    X(extensionHubHover, ":/img/icons/EXTENSION_HUB_h.png") \
    X(extensionInstalled, ":/img/icons/EXTENSION_INSTALLED.png") \
    X(extensionInstalledHover, ":/img/icons/EXTENSION_INSTALLED_h.png") \
    X(file, ":/img/icons/FILE.png") \
    X(fileHover, ":/img/icons/FILE_h.png") \
    X(find, ":/img/icons/FIND.png") \
    X(findClose, ":/img/icons/FIND_CLOSE.png") \
    X(findNext, ":/img/icons/FIND_NEXT.png") \
    X(findPrev, ":/img/icons/FIND_PREV.png") \
    X(folder, ":/img/icons/FOLDER.png") \
    X(folderHover, ":/img/icons/FOLDER_h.png") \
    X(goTo, ":/img/icons/GOTO.png") \
    X(goToHover, ":/img/icons/GOTO_h.png") \
    X(greaterThan, ":/img/icons/GREATER_THAN.png") \
    X(greaterThanHover, ":/img/icons/GREATER_THAN_h.png") \
    X(happy, ":/img/icons/HAPPY.png") \
    X(info, ":/img/icons/INFO.png") \
    X(infoHover, ":/img/icons/INFO_h.png") \
    X(lessThan, ":/img/icons/LESS_THAN.png") \
    X(lessThanHover, ":/img/icons/LESS_THAN_h.png") \
    X(logo, ":/img/icons/LOGO.png") \
    X(logoConverter, ":/img/icons/LOGO_CONVERTER.png") \
    X(logoConverterHover, ":/img/icons/LOGO_CONVERTER_h.png") \
    X(logoEditor, ":/img/icons/LOGO_EDITOR.png") \
    X(logoEditorHover, ":/img/icons/LOGO_EDITOR_h.png") \
    X(logoPruner, ":/img/icons/LOGO_PRUNER.png") \
    X(logoPrunerHover, ":/img/icons/LOGO_PRUNER_h.png") \
    X(lookupBlockHover, ":/img/icons/LOOKUP_BLOCK_h.png") \
    X(lookupChunkHover, ":/img/icons/LOOKUP_CHUNK_h.png") \
    X(mappings, ":/img/icons/MAPPINGS.png") \
    X(mappingsHover, ":/img/icons/MAPPINGS_h.png") \
    X(max, ":/img/icons/MAX.png") \
    X(maxHover, ":/img/icons/MAX_h.png") \
    X(restore, ":/img/icons/RESTORE.png") \
    X(restoreHover, ":/img/icons/RESTORE_h.png") \
    X(min, ":/img/icons/MIN.png") \
    X(minHover, ":/img/icons/MIN_h.png") \
    X(prunerBox, ":/img/icons/PRUNER_BOX.png") \
    X(prunerBoxBottomRight, ":/img/icons/PRUNER_BOX_BOTTOM_RIGHT.png") \
    X(prunerBoxTopLeft, ":/img/icons/PRUNER_BOX_TOP_LEFT.png") \
    X(prunerBoxHover, ":/img/icons/PRUNER_BOX_h.png") \
    X(prunerCircle, ":/img/icons/PRUNER_CIRCLE.png") \
    X(prunerCircleCenter, ":/img/icons/PRUNER_CIRCLE_CENTER.png") \
    X(prunerCircleRadius, ":/img/icons/PRUNER_CIRCLE_RADIUS.png") \
    X(prunerCircleHover, ":/img/icons/PRUNER_CIRCLE_h.png") \
    X(prunerLayerTrash, ":/img/icons/PRUNER_LAYER_TRASH.png") \
    X(prunerLayerTrashHover, ":/img/icons/PRUNER_LAYER_TRASH_h.png") \
    X(prunerOptimize, ":/img/icons/PRUNER_OPTIMIZE.png") \
    X(prunerOptimizeHover, ":/img/icons/PRUNER_OPTIMIZE_h.png") \
    X(prunerPatternDelete, ":/img/icons/PRUNER_PATTERN_DELETE.png") \
    X(prunerPatternKeep, ":/img/icons/PRUNER_PATTERN_KEEP.png") \
    X(prunerPolygon, ":/img/icons/PRUNER_POLYGON.png") \
    X(prunerPolygonHover, ":/img/icons/PRUNER_POLYGON_h.png") \
    X(prunerSplit, ":/img/icons/PRUNER_SPLIT.png") \
    X(prunerSplitAngle, ":/img/icons/PRUNER_SPLIT_ANGLE.png") \
    X(prunerSplitCenter, ":/img/icons/PRUNER_SPLIT_CENTER.png") \
    X(prunerSplitHover, ":/img/icons/PRUNER_SPLIT_h.png") \
    X(prunerTime, ":/img/icons/PRUNER_TIME.png") \
    X(prunerTimeHover, ":/img/icons/PRUNER_TIME_h.png") \
    X(prunerVoid, ":/img/icons/PRUNER_VOID.png") \
    X(prunerVoidHover, ":/img/icons/PRUNER_VOID_h.png") \
    X(redo, ":/img/icons/REDO.png") \
    X(refresh, ":/img/icons/REFRESH.png") \
    X(refreshHover, ":/img/icons/REFRESH_h.png") \
    X(resources, ":/img/icons/RESOURCES.png") \
    X(resourcesHover, ":/img/icons/RESOURCES_h.png") \
    X(save, ":/img/icons/SAVE.png") \
    X(saveHover, ":/img/icons/SAVE_h.png") \
    X(settings, ":/img/icons/SETTINGS.png") \
    X(settingsHover, ":/img/icons/SETTINGS_h.png") \
    X(slicer, ":/img/icons/SLICER.png") \
    X(slicerHover, ":/img/icons/SLICER_h.png") \
    X(starSmall, ":/img/icons/STAR_SMALL.png") \
    X(stepComplete, ":/img/icons/STEP_COMPLETE.png") \
    X(stepFailed, ":/img/icons/STEP_FAILED.png") \
    X(stepIncomplete, ":/img/icons/STEP_INCOMPLETE.png") \
    X(stepInProgress, ":/img/icons/STEP_IN_PROGRESS.png") \
    X(stepNext, ":/img/icons/STEP_NEXT.png") \
    X(stepPrev, ":/img/icons/STEP_PREV.png") \
    X(success, ":/img/icons/SUCCESS.png") \
    X(tooltip, ":/img/icons/TOOLTIP.png") \
    X(trash, ":/img/icons/TRASH.png") \
    X(trashHover, ":/img/icons/TRASH_h.png") \
    X(triangleDown, ":/img/icons/TRIANGLE_DOWN.png") \
    X(undo, ":/img/icons/UNDO.png") \
    X(tagByte, ":/img/icons/tags/BYTE.png") \
    X(tagByte5x, ":/img/icons/tags/BYTE_5x.png") \
    X(tagByteArray, ":/img/icons/tags/BYTE_ARRAY.png") \
    X(tagByteArray5x, ":/img/icons/tags/BYTE_ARRAY_5x.png") \
    X(tagCompound, ":/img/icons/tags/COMPOUND.png") \
    X(tagCompound5x, ":/img/icons/tags/COMPOUND_5x.png") \
    X(tagDouble, ":/img/icons/tags/DOUBLE.png") \
    X(tagDouble5x, ":/img/icons/tags/DOUBLE_5x.png") \
    X(tagFloat, ":/img/icons/tags/FLOAT.png") \
    X(tagFloat5x, ":/img/icons/tags/FLOAT_5x.png") \
    X(tagInt, ":/img/icons/tags/INT.png") \
    X(tagInt5x, ":/img/icons/tags/INT_5x.png") \
    X(tagIntArray, ":/img/icons/tags/INT_ARRAY.png") \
    X(tagIntArray5x, ":/img/icons/tags/INT_ARRAY_5x.png") \
    X(tagList, ":/img/icons/tags/LIST.png") \
    X(tagList5x, ":/img/icons/tags/LIST_5x.png") \
    X(tagLong, ":/img/icons/tags/LONG.png") \
    X(tagLong5x, ":/img/icons/tags/LONG_5x.png") \
    X(tagLongArray, ":/img/icons/tags/LONG_ARRAY.png") \
    X(tagLongArray5x, ":/img/icons/tags/LONG_ARRAY_5x.png") \
    X(tagShort, ":/img/icons/tags/SHORT.png") \
    X(tagShort5x, ":/img/icons/tags/SHORT_5x.png") \
    X(tagString, ":/img/icons/tags/STRING.png") \
    X(tagString5x, ":/img/icons/tags/STRING_5x.png") \
    X(worldMap, ":/img/icons/files/map.png") \
    X(worldPlayer, ":/img/icons/files/player.png") \
    X(extensionThumbnail, ":/img/misc/extension_thumbnail.png") \
    X(thumbBoxDelete, ":/img/icons/pruner_thumbnails/BOX_DELETE.png") \
    X(thumbBoxDeleteInverse, ":/img/icons/pruner_thumbnails/BOX_DELETE_INVERSE.png") \
    X(thumbBoxKeep, ":/img/icons/pruner_thumbnails/BOX_KEEP.png") \
    X(thumbBoxKeepInverse, ":/img/icons/pruner_thumbnails/BOX_KEEP_INVERSE.png") \
    X(thumbCircleDelete, ":/img/icons/pruner_thumbnails/CIRCLE_DELETE.png") \
    X(thumbCircleDeleteInverse, ":/img/icons/pruner_thumbnails/CIRCLE_DELETE_INVERSE.png") \
    X(thumbCircleKeep, ":/img/icons/pruner_thumbnails/CIRCLE_KEEP.png") \
    X(thumbCircleKeepInverse, ":/img/icons/pruner_thumbnails/CIRCLE_KEEP_INVERSE.png") \
    X(thumbSplitDelete, ":/img/icons/pruner_thumbnails/SPLIT_DELETE.png") \
    X(thumbSplitKeep, ":/img/icons/pruner_thumbnails/SPLIT_KEEP.png") \
    X(thumbTime, ":/img/icons/pruner_thumbnails/TIME.png")

class IconStore
{
public:
    // The process-wide store, built on the first call and never destroyed.
    static IconStore* instance();

    IconStore(const IconStore&) = delete;
    IconStore& operator=(const IconStore&) = delete;

#define VXL_ICON_MEMBER(name, path) QPixmap name;
    VXL_ICON_STORE_FILES(VXL_ICON_MEMBER)
#undef VXL_ICON_MEMBER

    // Every member with the resource path it was loaded from, in declaration order.
    QList<std::pair<QString, const QPixmap*>> entries() const;

private:
    IconStore();
};
