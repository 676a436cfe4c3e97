import QtQuick
import QtQuick.Layouts
import Brivel

// The about page: the mark, name and version, the tagline, the maker's site and notice.
ScreenPageContainer {
    title: BrivelL10n.tr("about.title", BrivelL10n.language)

    ScreenSectionCard {
        title: "Brivel"
        ColumnLayout {
            width: parent.width
            spacing: Theme.spacing.md

            RowLayout {
                spacing: Theme.spacing.md
                AppMark { size: 64 }
                ColumnLayout {
                    spacing: 4
                    BrivelText {
                        text: "Brivel"
                        size: 16
                        weight: Font.DemiBold
                    }
                    BrivelText {
                        objectName: "versionLine"
                        text: BrivelL10n.tr("about.version", BrivelL10n.language).replace("%@", AboutInfo.versionString)
                        size: 12
                        color: Theme.light.textMuted
                    }
                }
            }
            Separator {}
            BrivelText {
                Layout.fillWidth: true
                text: BrivelL10n.tr("about.tagline", BrivelL10n.language)
                size: 13
                color: Theme.light.textMuted
                wrapMode: Text.Wrap
            }
            LinkButton {
                objectName: "websiteLink"
                text: AboutInfo.websiteUrl.replace("https://", "")
                url: AboutInfo.websiteUrl
                linkColor: Theme.accent
            }
            BrivelText {
                Layout.fillWidth: true
                text: "© 2026 Brivel"
                size: 11
                color: Theme.opacity(Theme.light.textMuted, 0.7)
            }
        }
    }
}
