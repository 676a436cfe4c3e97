import QtQuick
import QtQuick.Layouts
import Brivel

// A screen reached through navigation whose content is not built yet: its title, and a way back
// to the library where the sidebar is hidden.
ScreenPageContainer {
    id: page

    property bool showsBack: false
    signal back()

    objectName: "placeholderScreen"

    BrivelButton {
        visible: page.showsBack
        text: BrivelL10n.tr("library.myRecordings", BrivelL10n.language)
        symbol: "chevron.left"
        style: CompactButtonStyle {}
        onClicked: page.back()
    }
}
