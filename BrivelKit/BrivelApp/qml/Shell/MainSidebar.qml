import QtQuick
import QtQuick.Layouts
import Brivel

// The navigation column at the left of the main window: the mark and wordmark, the library row,
// and at the bottom accounts, settings and about. 224 points wide, 184 when compact.
Rectangle {
    id: sidebar

    required property MainWindowModel model
    property bool compact: false
    readonly property string identity: model.screenIdentity

    implicitWidth: compact ? 184 : 224
    color: Theme.light.sidebar

    Accessible.role: Accessible.Pane
    Accessible.name: "Brivel"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.leftMargin: Theme.spacing.md
            Layout.rightMargin: Theme.spacing.md
            Layout.topMargin: Theme.spacing.lg
            Layout.bottomMargin: Theme.spacing.lg
            spacing: Theme.spacing.sm
            AppMark { size: 24 }
            BrivelText {
                text: "Brivel"
                size: 20
                weight: Font.Bold
            }
        }
        ColumnLayout {
            Layout.leftMargin: Theme.spacing.sm
            Layout.rightMargin: Theme.spacing.sm
            spacing: 2
            SidebarButton {
                objectName: "sidebarRecordings"
                navigation: true
                symbol: "square.stack"
                text: BrivelL10n.tr("library.myRecordings", BrivelL10n.language)
                active: sidebar.identity === "library"
                onClicked: sidebar.model.showLibrary()
            }
        }
        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: Theme.spacing.md
        }
        ColumnLayout {
            Layout.leftMargin: Theme.spacing.sm
            Layout.rightMargin: Theme.spacing.sm
            Layout.bottomMargin: Theme.spacing.md
            spacing: 2
            SidebarButton {
                objectName: "sidebarAccounts"
                symbol: "person.crop.circle"
                text: BrivelL10n.tr("sidebar.accounts", BrivelL10n.language)
                active: sidebar.identity === "accounts"
                onClicked: sidebar.model.showAccounts()
            }
            SidebarButton {
                objectName: "sidebarSettings"
                symbol: "slider.horizontal.3"
                text: BrivelL10n.tr("settings.title", BrivelL10n.language)
                active: sidebar.identity === "settings"
                onClicked: sidebar.model.showSettings()
            }
            SidebarButton {
                objectName: "sidebarAbout"
                symbol: "info.circle"
                text: BrivelL10n.tr("sidebar.about", BrivelL10n.language)
                active: sidebar.identity === "about"
                onClicked: sidebar.model.showAbout()
            }
        }
    }
    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Theme.light.line
    }
}
