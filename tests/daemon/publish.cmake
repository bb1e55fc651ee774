# Copies the test daemon's jar into its Maven-layout directory beside a POM
# without dependencies, each with its SHA-1 file.
# Arguments: -DJAR=jar -DDIR=artifact directory -DVERSION=version
set(name "vantle-runner-daemon_3-${VERSION}")
file(MAKE_DIRECTORY "${DIR}")
file(COPY_FILE "${JAR}" "${DIR}/${name}.jar")
file(WRITE "${DIR}/${name}.pom"
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<project xmlns=\"http://maven.apache.org/POM/4.0.0\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"http://maven.apache.org/POM/4.0.0 http://maven.apache.org/xsd/maven-4.0.0.xsd\">
  <modelVersion>4.0.0</modelVersion>
  <groupId>com.orvedal</groupId>
  <artifactId>vantle-runner-daemon_3</artifactId>
  <version>${VERSION}</version>
  <packaging>jar</packaging>
  <name>vantle-runner-daemon</name>
  <description>The test daemon of the vantle launcher</description>
</project>
")
foreach(ext jar pom)
  file(SHA1 "${DIR}/${name}.${ext}" sum)
  file(WRITE "${DIR}/${name}.${ext}.sha1" "${sum}")
endforeach()
